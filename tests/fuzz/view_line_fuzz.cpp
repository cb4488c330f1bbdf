// libFuzzer target for the view line a picture carries: the input is the text of its
// "mandel view" chunk, put through ApplyViewLine and the checks of ApplyPicture after it.
// Each must give usable settings or one short line that says why, and the two must agree.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/bookmark.h"
#include "load_checks.h"

namespace {

constexpr char kTarget[] = "view_line_fuzz";
constexpr char kName[] = "fuzz.png";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using loadcheck::Require;
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::string input = loadcheck::Shown(line);

  // The line alone, from default settings.
  Settings fresh;
  std::string lineError;
  const bool lineOk = ApplyViewLine(line, fresh, lineError);
  if (lineOk) {
    Require(lineError.empty(), kTarget, "an error with success", input);
  } else {
    Require(fresh == Settings{}, kTarget, "a refused line changed the settings", input);
    Require(!lineError.empty() && loadcheck::IsOneLine(lineError, false) &&
                lineError.size() <= loadcheck::kMaxMessage - 64,
            kTarget, "a line's error is not one short line", input + "\n" + lineError);
  }

  // The whole of what -l checks, the other texts of the picture good, from settings that a
  // command line gave a view of its own.
  Settings base;
  base.loadFile = kName;
  base.startReText = "2";
  base.startRe = 2;
  base.startImText = "-1";
  base.startIm = 1;
  base.viewScale = 4;
  Settings s = base;
  std::string error;
  const bool ok = ApplyPicture({line, 100, 3, 40, 30}, s, error);
  Require(ok == lineOk, kTarget, "ApplyPicture and ApplyViewLine disagree", input);
  if (ok) {
    Require(error.empty(), kTarget, "an error with success", input);
    loadcheck::CheckLoaded(s, base, kTarget, input);
    // The view is the line's alone: what the line left out is the default, as from fresh.
    Require(s.viewScale == fresh.viewScale && s.scaleExponent == fresh.scaleExponent &&
                s.startRe == fresh.startRe && s.startIm == fresh.startIm &&
                s.startReText == fresh.startReText && s.startImText == fresh.startImText,
            kTarget, "the view is not the line's", input);
    Require(s.startCount == 100 && s.startPalette == 3 && s.winWidth == 40 && s.winHeight == 30,
            kTarget, "count, palette or sides", input);
  } else {
    Require(s == base, kTarget, "settings changed by a refused line", input);
    Require(error == std::string(kName) + ": not a picture saved by mandel (" + lineError + ")",
            kTarget, "the message is not the line's error", input + "\n" + error);
  }
  return 0;
}
