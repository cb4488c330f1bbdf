// The count's sample: a smaller model of the same view, brought to the rule's end.
#include "app/count_sample.h"

#include <memory>
#include <new>

#include "app/clock.h"
#include "app/explorer.h"
#include "app/render.h"

namespace {

constexpr long long kFewestSamplePixels = 4096;
constexpr long long kMostSamplePixels = 1 << 20;

// Rounds each side up exactly as FindCount sizes its model, so the bounds are tested on the real
// sample; the cast makes the product 64-bit.
long long SamplePixels(int width, int height, int f) {
  return static_cast<long long>((width + f - 1) / f) * ((height + f - 1) / f);
}

}  // namespace

int SampleFactor(int width, int height) {
  // 100 x 100 falls from 4 through 2 (2500 pixels) to 1; 30000 x 20000 climbs to 24, giving 1250 x
  // 834.
  int f = 4;
  while (f > 1 && SamplePixels(width, height, f) < kFewestSamplePixels) f /= 2;
  while (SamplePixels(width, height, f) > kMostSamplePixels) ++f;
  return f;
}

FoundCount FindCount(const Settings& s, Watch& watch, const std::string& lead) {
  const int f = SampleFactor(s.winWidth, s.winHeight);
  Settings sample = s;
  sample.winWidth = (s.winWidth + f - 1) / f;
  sample.winHeight = (s.winHeight + f - 1) / f;
  // Drops a count fixed by -n and one loaded from a picture, so neither decides the result.
  sample.renderCount = 0;
  sample.startCount = 0;
  SDL_Surface* surface = MakeSurface(sample.winWidth, sample.winHeight);
  if (surface == nullptr) throw std::bad_alloc();
  // Owned before the model is made, so an exception there still frees the surface.
  const SurfacePtr owned(surface, SDL_FreeSurface);
  std::unique_ptr<ViewModel> model = MakeViewModel(sample, true);
  RenderLine line;
  line.lead = lead;
  line.sample = std::to_string(sample.winWidth) + "x" + std::to_string(sample.winHeight);
  FoundCount found;
  found.pixels = static_cast<long long>(sample.winWidth) * sample.winHeight;
  // When RenderView returns false, count keeps its 0 but seconds is still filled in.
  if (RenderView(*model, surface, sample, watch, line)) found.count = model->CurIter();
  found.seconds = line.jumpSeconds;
  return found;
}
