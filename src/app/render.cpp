// Offline rendering: the view interface, a software surface and the PNG unit; no window is
// opened and no display is needed.
#include "app/render.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/clock.h"
#include "app/colour_choice.h"
#include "app/count_sample.h"
#include "app/exit_status.h"
#include "app/explorer.h"
#include "app/linear_light.h"
#include "app/movie.h"
#include "app/png_io.h"
#include "app/poster.h"
#include "model/row_partition.h"

Settings Sampled(const Settings& s) {
  Settings sampled = s;
  sampled.winWidth *= s.samples;
  sampled.winHeight *= s.samples;
  return sampled;
}

SDL_Surface* MakeSurface(int width, int height) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

namespace {

void Fill(SDL_Surface* surface, Uint32 word) {
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                            static_cast<std::size_t>(y) * surface->pitch);
    std::fill(row, row + surface->w, word);
  }
  SDL_UnlockSurface(surface);
}

// "mandel: " and, for the rule's sample, which sample.
std::string Lead(const RenderLine& line) {
  return line.sample.empty() ? line.lead
                             : line.lead + "finding the count on a " + line.sample + " sample, ";
}

// Runs the model's long preparation for count (a deep view's reference orbit and tables)
// with its progress on the line; a quit request cancels it. False when one stopped it.
bool PrepareWatched(ViewModel& model, int count, Watch& watch, const RenderLine& line) {
  if (!model.HasLongWork()) return !watch.QuitRequested();
  return RunWatched(
      watch, [&](LongWork* work) { return model.Prepare(count, work); },
      [count, lead = Lead(line)](const LongWork& work, double elapsed) {
        const long long total = work.total;
        if (total <= 0) return std::string();
        return lead + Printed("count %d, preparing %lld of %lld, %.1f s", count,
                              static_cast<long long>(work.done), total, elapsed);
      });
}

// The line while one long deep jump runs: the time it is expected to take, when known.
void ShowJump(Watch& watch, int count, const RenderLine& line, double start) {
  watch.Show([count, lead = Lead(line), expected = line.expectedSeconds, start](double elapsed) {
    const double took = nowSeconds() - start;
    if (!(expected > 0)) return lead + Printed("count %d, %.1f s", count, elapsed);
    const double part = std::min(0.99, took / expected);
    return lead + Printed("count %d, about %d%% done, about %.0f s left, %.1f s", count,
                          static_cast<int>(100 * part), std::max(0.0, expected - took), elapsed);
  });
}

}  // namespace

int AskedCount(const Settings& s) {
  if (s.renderCount > 0) return static_cast<int>(s.renderCount);
  return s.startCount;
}

long long CountActivePixels(ViewModel& model, SDL_Surface*& a, SDL_Surface*& b) {
  // The first repaint takes the pixels that escaped since the last one off the due list.
  model.ReDraw(a);
  // Backgrounds that differ in every bit: only a pixel painted onto both matches.
  Fill(a, 0);
  Fill(b, 0xFFFFFFFFu);
  model.ReDraw(a);
  model.ReDraw(b);
  long long count = 0;
  SDL_LockSurface(a);
  SDL_LockSurface(b);
  for (int y = 0; y < a->h; ++y) {
    const auto* rowA = reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(a->pixels) +
                                                       static_cast<std::size_t>(y) * a->pitch);
    const auto* rowB = reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(b->pixels) +
                                                       static_cast<std::size_t>(y) * b->pitch);
    for (int x = 0; x < a->w; ++x) count += rowA[x] == rowB[x];
  }
  SDL_UnlockSurface(b);
  SDL_UnlockSurface(a);
  return count;
}

bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, Watch& watch,
                RenderLine& line) {
  const int asked = AskedCount(s);
  const int last = asked > 0 ? asked : kMaxAutoCount;
  const long long pixels = static_cast<long long>(surface->w) * surface->h;
  const bool byRule = asked == 0;
  FinishRule rule(pixels, last);
  // The deep model's Jumps compose only to within its approximation's tolerance, so an
  // asked count is reached by one Jump there, as a window's model jumped to it would be;
  // the long double model's compose exactly, and doubling steps give the progress line.
  const bool oneJump = asked > 0 && model.Kind() == ModelKind::Deep;
  const std::string lead = Lead(line);
  for (int count = oneJump ? last : rule.Next();;
       count = byRule ? rule.Next() : static_cast<int>(std::min<long>(last, 2L * count))) {
    if (!PrepareWatched(model, count, watch, line)) return false;
    const double start = nowSeconds();
    if (oneJump) ShowJump(watch, count, line, start);
    model.Jump(count);
    line.jumpSeconds += nowSeconds() - start;
    if (watch.QuitRequested()) return false;
    bool done = count >= last;
    if (byRule) {
      // The repaint marks the pixels that escaped since the last one (CountActivePixels).
      model.ReDraw(surface);
      const long long active = model.ActivePixels();
      done = rule.Record(active);
      watch.Show([=](double elapsed) {
        return lead + Printed("count %d, %lld of %lld pixels not escaped, %.1f s", count, active,
                              pixels, elapsed);
      });
    } else {
      watch.Show([=](double elapsed) {
        return lead + Printed("count %d of %d, %.1f s", count, last, elapsed);
      });
    }
    if (done) break;
  }
  model.Draw(surface);
  return true;
}

bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, FILE* err) {
  Watch watch(err, nowSeconds());
  RenderLine line;
  return RenderView(model, surface, s, watch, line);
}

namespace {

// A deep picture's full jump against the sample's: the pixels' ratio, less the sample's
// doubling steps and its poorer balance over the threads.
constexpr double kSampleToPicture = 0.85;

// A picture that one model takes whole, its samples at once.
int RenderWhole(const Settings& s, Watch& watch, FILE* err) {
  const Settings sampled = Sampled(s);
  SurfacePtr surface(MakeSurface(sampled.winWidth, sampled.winHeight), SDL_FreeSurface);
  if (surface == nullptr) throw std::bad_alloc();
  std::unique_ptr<ViewModel> model = MakeViewModel(sampled, true);
  SDL_Surface* target = surface.get();
  if (!RenderAsPicture(*model, target, s, watch)) return kExitInterrupted;
  watch.Stop();
  const PictureText text{ViewCommandLine(StartPlace(s)), model->CurIter(), model->ColorID(),
                         s.samples, ColouringOf(*model)};
  std::string error;
  if (!WriteSampled(s, target, text, error)) {
    std::fprintf(err, "mandel: %s\n", error.c_str());
    return kExitFailure;
  }
  return 0;
}

int RenderPicture(const Settings& s, Watch& watch, FILE* err) {
  const PicturePlan plan = PlanPicture(s.winWidth, s.winHeight, s.samples);
  if (!plan.banded) return RenderWhole(s, watch, err);
  int count = AskedCount(s);
  if (count == 0) count = FindCount(s, watch).count;
  if (count == 0) return kExitInterrupted;
  const int status = RenderBanded(s, plan, count, watch, err);
  watch.Stop();
  return status;
}

}  // namespace

bool RenderAsPicture(ViewModel& model, SDL_Surface*& surface, const Settings& s, Watch& watch,
                     const std::string& lead) {
  Settings sampled = Sampled(s);
  RenderLine line;
  line.lead = lead;
  if (model.Kind() == ModelKind::Deep && AskedCount(s) == 0) {
    // The count by the rule on a sample, then the picture in one Jump: the picture -n or -l
    // of it gives.
    const FoundCount sample = FindCount(s, watch, lead);
    if (sample.count == 0) return false;
    sampled.renderCount = sample.count;
    const double pixels = static_cast<double>(sampled.winWidth) * sampled.winHeight;
    line.expectedSeconds = sample.seconds * pixels / sample.pixels * kSampleToPicture;
  }
  return RenderView(model, surface, sampled, watch, line);
}

bool WriteSampled(const Settings& s, SDL_Surface* surface, const PictureText& text,
                  std::string& error) {
  if (s.samples == 1)
    return WritePng(s.outFile, surface, text.viewLine, text.count, text.palette, text.colouring,
                    error);
  const int n = s.samples;
  PictureRows rows{s.winWidth, s.winHeight,
                   [surface, n, width = s.winWidth](int y, unsigned char* rgb) {
                     const std::uint32_t* block[kMaxSamples];
                     for (int j = 0; j < n; ++j)
                       block[j] = reinterpret_cast<const std::uint32_t*>(
                           static_cast<const unsigned char*>(surface->pixels) +
                           static_cast<std::size_t>(y * n + j) * surface->pitch);
                     AverageBlocks(block, n, width, rgb);
                     return true;
                   },
                   nullptr};
  return WritePngRows(s.outFile, rows, text, error);
}

int RenderToFile(const Settings& s, FILE* err) {
  std::string error;
  if (!CanWritePng(s.outFile, error)) {
    std::fprintf(err, "mandel: %s\n", error.c_str());
    return kExitFailure;
  }
  // SDL's video is needed only because painting ends in SDL_UpdateRect; the dummy driver
  // gives it without a display.
  const bool ownVideo = SDL_WasInit(SDL_INIT_VIDEO) == 0;
  if (ownVideo) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
      std::fprintf(err, "Couldn't initialize SDL: %s\n", SDL_GetError());
      return kExitFailure;
    }
  }
  int status = 0;
  try {
    // The threads first, so that a shortage of memory shows as the picture's.
    ForEachRow(0, [](int) {});
    Watch watch(err, nowSeconds());
    status = IsMovieName(s.outFile) ? RenderMovie(s, watch, err) : RenderPicture(s, watch, err);
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "mandel: not enough memory for a %dx%d picture\n", s.winWidth, s.winHeight);
    status = kExitOutOfMemory;
  }
  if (ownVideo) SDL_Quit();
  return status;
}
