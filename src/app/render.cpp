// Offline rendering: the view interface, a software surface and the PNG unit; no window is
// opened and no display is needed.
#include "app/render.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "app/clock.h"
#include "app/colour_choice.h"
#include "app/exit_status.h"
#include "app/explorer.h"
#include "app/png_io.h"
#include "app/preparer.h"
#include "model/row_partition.h"

namespace {

// A surface of the model's pixel words: red in bits 16-23, green 8-15, blue 0-7.
SDL_Surface* MakeSurface(int width, int height) {
  return SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 32, 0xFF0000, 0xFF00, 0xFF, 0);
}

void Fill(SDL_Surface* surface, Uint32 word) {
  SDL_LockSurface(surface);
  for (int y = 0; y < surface->h; ++y) {
    Uint32* row = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                            static_cast<std::size_t>(y) * surface->pitch);
    std::fill(row, row + surface->w, word);
  }
  SDL_UnlockSurface(surface);
}

// Whether a quit request is waiting in SDL's queue; the queue is left as it was.
bool QuitPending() {
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

// Runs the model's long preparation for count (a deep view's reference orbit and tables)
// on a thread of its own, so that a quit request is seen and progress is shown meanwhile;
// the model is touched by that thread alone until it ends. False when a quit stopped it.
bool PrepareWatched(ViewModel& model, int count, double start, bool& progressShown, FILE* err) {
  if (!model.HasLongWork()) return true;
  Preparer prep;
  prep.Start(model, count, FollowUp{});
  while (!prep.WaitFor(0.05)) {
    if (QuitPending()) {
      prep.Supersede();
      return false;
    }
    const LongWork& work = prep.Work();
    const long long total = work.total;
    if (nowSeconds() - start > 1.0 && total > 0) {
      std::fprintf(err, "\rmandel: count %d, preparing %lld of %lld, %.1f s", count,
                   static_cast<long long>(work.done), total, nowSeconds() - start);
      std::fflush(err);
      progressShown = true;
    }
  }
  return prep.Collect().ready;
}

// The count that -n or -l asks for; 0 for the rule.
int AskedCount(const Settings& s) {
  if (s.renderCount > 0) return static_cast<int>(s.renderCount);
  return s.startCount;
}

}  // namespace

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

bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, FILE* err) {
  const int asked = AskedCount(s);
  const int last = asked > 0 ? asked : kMaxAutoCount;
  const long long pixels = static_cast<long long>(surface->w) * surface->h;
  // The rule counts active pixels on a second surface; asked counts need none.
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> spareSurface(
      asked > 0 ? nullptr : MakeSurface(surface->w, surface->h), SDL_FreeSurface);
  if (asked == 0 && spareSurface == nullptr) throw std::bad_alloc();
  SDL_Surface* spare = spareSurface.get();

  const double start = nowSeconds();
  bool progressShown = false;
  long long before = -1;  // active pixels after the previous step; -1 before the first
  bool quit = false;
  // The deep model's Jumps compose only to within its approximation's tolerance, so an
  // asked count is reached by one Jump there, as a window's model jumped to it would be;
  // the long double model's compose exactly, and doubling steps give the progress line.
  const int first = asked > 0 && model.Kind() == ModelKind::Deep ? last : kFirstRenderCount;
  // Doubled in long: a count from -l may lie anywhere up to INT_MAX.
  for (int count = std::min(first, last);;
       count = static_cast<int>(std::min<long>(last, 2L * count))) {
    if (!PrepareWatched(model, count, start, progressShown, err)) {
      quit = true;
      break;
    }
    model.Jump(count);
    if (QuitPending()) {
      quit = true;
      break;
    }
    bool done = count >= last;
    long long active = -1;
    if (spare != nullptr) {
      active = CountActivePixels(model, surface, spare);
      const bool noneEscaped = before == active;
      done = done || active == 0 || (noneEscaped && active < pixels);
      before = active;
    }
    if (nowSeconds() - start > 1.0) {
      if (spare != nullptr)
        std::fprintf(err, "\rmandel: count %d, %lld of %lld pixels not escaped, %.1f s", count,
                     active, pixels, nowSeconds() - start);
      else
        std::fprintf(err, "\rmandel: count %d of %d, %.1f s", count, last, nowSeconds() - start);
      std::fflush(err);
      progressShown = true;
    }
    if (done) break;
  }
  if (progressShown) std::fputc('\n', err);
  if (quit) return false;
  model.Draw(surface);
  return true;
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
  SDL_Surface* surface = nullptr;
  try {
    // The threads first, so that a shortage of memory shows as the picture's.
    ForEachRow(0, [](int) {});
    surface = MakeSurface(s.winWidth, s.winHeight);
    if (surface == nullptr) throw std::bad_alloc();
    std::unique_ptr<ViewModel> model = MakeViewModel(s, true);
    bool rendered = RenderView(*model, surface, s, err);
    if (rendered && model->Kind() == ModelKind::Deep && AskedCount(s) == 0) {
      // The count found by doubling steps, drawn again by one Jump as -n or -l of it would.
      Settings found = s;
      found.renderCount = model->CurIter();
      model.reset();
      model = MakeViewModel(found, true);
      rendered = RenderView(*model, surface, found, err);
    }
    // The centre as given, whole: a place rounded to the digits the view needs is off by a
    // fraction of a pixel, and -l of the picture must give exactly this picture again.
    ViewPlace place = model->Place();
    if (!s.startReText.empty()) place.re = s.startReText;
    if (!s.startImText.empty()) place.im = s.startImText;
    if (!rendered) {
      status = kExitInterrupted;
    } else if (!WritePng(s.outFile, surface, ViewCommandLine(place), model->CurIter(),
                         model->ColorID(), ColouringOf(*model), error)) {
      std::fprintf(err, "mandel: %s\n", error.c_str());
      status = kExitFailure;
    }
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "mandel: not enough memory for a %dx%d picture\n", s.winWidth, s.winHeight);
    status = kExitOutOfMemory;
  }
  if (surface != nullptr) SDL_FreeSurface(surface);
  if (ownVideo) SDL_Quit();
  return status;
}
