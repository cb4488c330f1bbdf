// The window title text.
#include "app/title.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/colour_choice.h"

// Builds the title left to right in one string, reusing a fixed buffer for each formatted piece;
// the label and the preparation part are appended only when present.
std::string TitleText(const ViewPlace& place, int count, ModelKind kind, bool preparing,
                      long long done, long long total, const std::string& colouring) {
  // Rounding a deep centre's long text to long double is harmless here, as only five decimals are
  // shown.
  const long double re = std::strtold(place.re.c_str(), nullptr);
  const long double im = std::strtold(place.im.c_str(), nullptr);
  char text[256];
  std::snprintf(text, sizeof text, "mandel  %.5Lf %+.5Lfi  scale ", re, im);
  std::string title = text + ScaleText(place.scale, place.scaleExponent, 3);
  std::snprintf(text, sizeof text, "  count %d  %s", count,
                kind == ModelKind::Deep ? "deep" : "long double");
  title += text;
  if (!colouring.empty()) title += "  " + colouring;
  if (preparing) {
    // Also keeps the division below from a zero total.
    if (total > 0) {
      // total is an estimate: the work may end early, or run past it.
      const long long percent = std::min(done * 100 / total, 99LL);
      // With done 450 of total 400, 112 is capped to 99, so a running preparation never shows
      // 100%.
      std::snprintf(text, sizeof text, "  preparing %lld%%", std::max(percent, 0LL));
      title += text;
    } else {
      title += "  preparing";
    }
  }
  return title;
}

std::string TitleText(const ViewModel& view) {
  return TitleText(view.Place(), view.CurIter(), view.Kind(), false, 0, 0, ColouringLabel(view));
}
