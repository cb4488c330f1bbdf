// mandel: SDL_main is the outline of a run (start-up, options, window, model, run mode,
// shutdown); the work is in options, bookmark, loop, render and jump_bench.
#include <SDL.h>

#include <cstdio>
#include <memory>
#include <new>

#include "app/bookmark.h"
#include "app/clock.h"
#include "app/exit_status.h"
#include "app/explorer.h"
#include "app/gradient_file.h"
#include "app/jump_bench.h"
#include "app/loop.h"
#include "app/options.h"
#include "app/render.h"
#include "app/team.h"
#include "model/mandel_model.h"
#include "model/row_partition.h"

namespace {

#if defined(__GLIBC__)
// The OpenMP runtime reads how its threads wait when it starts, before main and before the C
// library has made the environment its own: the loader's early call lends it the choice for
// this run (app/team.h), and SDL_main gives the environment back first thing.
void LendWaitSettingForRun(int argc, char** argv, char** env) {
  LendWaitSetting(env, RunsUnpaced(argc, argv));
}
using LoaderCall = void (*)(int, char**, char**);
[[gnu::used, gnu::section(".preinit_array")]] const LoaderCall kLendWaitSetting =
    &LendWaitSettingForRun;
#endif

// The OpenMP runtime creates its threads in the first parallel region and ends the process
// if it cannot. A region before the window and the model take their memory makes an
// address space too small for all three show as the model's allocation failure. Its one
// row per thread has each thread ask for the short slices that get it back to work soon.
void StartThreads() {
  ForEachRow(omp_get_max_threads(), [](int) { PreferShortSlices(); });
}

// The window at 32 bits per pixel, or null after the video-mode message. The one 640x480
// fallback call is kept, but its surface is never used (the model is sized to the
// requested window), so the message is printed whether or not the fallback succeeds.
SDL_Surface* OpenWindow(const Settings& s) {
  SDL_Surface* screen = SDL_SetVideoMode(s.winWidth, s.winHeight, 32, s.videoFlags);
  if (screen != nullptr) return screen;
  SDL_SetVideoMode(640, 480, 32, s.videoFlags);
  std::fprintf(stderr, "Couldn't set 640x480x%d video mode: %s\n", 32, SDL_GetError());
  return nullptr;
}

// The model for the window and one run mode; SDL is shut down before the model goes.
int RunModel(Settings& settings, SDL_Surface*& screen, double startTime) {
  bool interrupted = false;
  if (settings.jumpBenchmark) {
    // The script measures the long double model itself.
    const View v = InitialView(settings);
    MandelModel<long double> model(settings.winWidth, settings.winHeight, v.centerRe, v.centerIm,
                                   v.spanRe, v.spanIm);
    interrupted = !RunJumpBenchmark(model, screen, stdout);
  } else {
    // The explorer switches to the deep model below the long double floor; -b stays on
    // long double.
    std::unique_ptr<ViewModel> model = MakeViewModel(settings, !settings.benchmark);
    RunLoop(*model, screen, settings, startTime);
  }
  // Ends the line that the benchmark kept overwriting with carriage returns; a -j run cut
  // short wrote no line.
  if (settings.benchmark && !interrupted) std::putchar('\n');
  SDL_Quit();
  return interrupted ? kExitInterrupted : 0;
}

}  // namespace

// Declared with C linkage as SDL's start-up code expects where it renames main.
extern "C" int SDL_main(int argc, char* argv[]) {
  // Before anything else: the environment as it was given, now that the OpenMP runtime has
  // read the wait setting lent to it.
  ReturnWaitSetting();

  // Options: on a bad one the parser has said why; -l then reads the picture's view, -g the
  // gradient.
  ParsedOptions options = ParseOptions(argc, argv, stderr);
  if (options.exitStatus != 0) return options.exitStatus;
  Settings& settings = options.settings;
  if (!settings.loadFile.empty() && !LoadPicture(settings, stderr)) return kExitFailure;
  if (!settings.gradientFile.empty() && !LoadGradient(settings, stderr)) return kExitFailure;
  // Offline: -o renders before any video driver is chosen, so no display is needed.
  if (!settings.outFile.empty()) return RenderToFile(settings, stderr);

  // Setup: the video subsystem, then the clock that the first frame's misc time counts from.
  // SDL is shut down on every way out.
  if (SDL_Init(SDL_INIT_VIDEO) < 0) {
    std::fprintf(stderr, "Couldn't initialize SDL: %s\n", SDL_GetError());
    return kExitFailure;
  }
  const double startTime = nowSeconds();

  // Threads, before the window and the model take their memory.
  StartThreads();

  // Window.
  SDL_Surface* screen = OpenWindow(settings);
  if (screen == nullptr) {
    SDL_Quit();
    return kExitNoVideoMode;
  }

  // Model and run mode, then shutdown.
  try {
    return RunModel(settings, screen, startTime);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "mandel: not enough memory for a %dx%d picture\n", settings.winWidth,
                 settings.winHeight);
    SDL_Quit();
    return kExitOutOfMemory;
  }
}

// Where SDL renames main, its start-up code calls SDL_main; on Linux nothing does.
#ifndef main
int main(int argc, char* argv[]) { return SDL_main(argc, argv); }
#endif
