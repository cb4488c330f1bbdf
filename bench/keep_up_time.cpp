// How a fresh view fills in in the explorer's loop: the real loop, paced at its frame rate,
// under SDL's dummy video driver, timed until it rests. Prints the time to rest, the count
// reached and the longest time between two paints; writes the last picture as a PNG when
// asked, for comparison with -o -n of the same count.
// Usage: keep_up_time [--rate FRAMES_PER_SECOND] [-o out.png] [mandel options: -r -i -z -x -y]
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/clock.h"
#include "app/explorer.h"
#include "app/loop.h"
#include "app/options.h"
#include "app/png_io.h"

namespace {

// Forwards every call to the explorer and notes the time of each paint.
class TimedView final : public ViewModel {
 public:
  explicit TimedView(ViewModel& m) : m_(m) {}
  int Step() override { return m_.Step(); }
  void Jump(int n) override {
    const double start = nowSeconds();
    const int from = m_.CurIter();
    m_.Jump(n);
    const double took = nowSeconds() - start;
    jumpSeconds += took;
    ++jumps;
    if (std::getenv("KEEP_UP_LOG")) std::fprintf(stderr, "jump %d -> %d: %.3f s\n", from, n, took);
  }
  int GetVisIter(int limit) override { return m_.GetVisIter(limit); }
  void Draw(SDL_Surface*& s) override {
    const double start = nowSeconds();
    m_.Draw(s);
    paintSeconds += nowSeconds() - start;
    Painted();
  }
  void ReDraw(SDL_Surface*& s) override {
    const double start = nowSeconds();
    m_.ReDraw(s);
    paintSeconds += nowSeconds() - start;
    Painted();
  }
  void Clear() override { m_.Clear(); }
  void Pan(float dx, float dy) override { m_.Pan(dx, dy); }
  void Zoom(float f) override { m_.Zoom(f); }
  int CurIter() const override { return m_.CurIter(); }
  int CatchUpIter() const override { return m_.CatchUpIter(); }
  int ColorID() const override { return m_.ColorID(); }
  long long ActivePixels() const override { return m_.ActivePixels(); }
  void SetColorID(int id) override { m_.SetColorID(id); }
  int VisIterLimit() const override { return m_.VisIterLimit(); }
  ModelKind Kind() const override { return m_.Kind(); }
  ViewPlace Place() const override { return m_.Place(); }
  bool HasLongWork() const override { return m_.HasLongWork(); }
  bool Prepare(int n, LongWork* work) override { return m_.Prepare(n, work); }

  double firstPaint = -1, lastPaint = -1, longestGap = 0, jumpSeconds = 0, paintSeconds = 0;
  int jumps = 0;

 private:
  void Painted() {
    const double now = nowSeconds();
    if (firstPaint < 0) firstPaint = now;
    if (lastPaint >= 0) longestGap = std::max(longestGap, now - lastPaint);
    lastPaint = now;
  }
  ViewModel& m_;
};

}  // namespace

int main(int argc, char* argv[]) {
  float rate = 30;
  if (argc > 2 && std::string(argv[1]) == "--rate") {
    rate = std::strtof(argv[2], nullptr);
    argv[2] = argv[0];
    argc -= 2;
    argv += 2;
  }
  ParsedOptions options = ParseOptions(argc, argv, stderr);
  if (options.exitStatus != 0) return options.exitStatus;
  Settings& s = options.settings;
  s.frameRate = rate;
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
  SDL_Surface* screen = SDL_SetVideoMode(s.winWidth, s.winHeight, 32, 0);
  if (screen == nullptr) return 2;
  const double start = nowSeconds();
  std::unique_ptr<ViewModel> explorer = MakeViewModel(s, true);
  TimedView view(*explorer);
  Loop loop{view, screen, s, LoopState{}, stdout};
  loop.state.frameMark = start;
  StartView(loop);
  // Rests: prepared, nothing being resumed and no frame due (the rule finished).
  do {
    RunPass(loop);
  } while (Busy(loop) || loop.jumps.resumeTo > 0 || !Resting(loop));
  const double end = view.lastPaint;
  std::printf(
      "%.2f s to rest at count %d; first paint at %.2f s; longest gap between paints "
      "%.3f s; %d jumps took %.2f s, paints %.2f s\n",
      end - start, view.CurIter(), view.firstPaint - start, view.longestGap, view.jumps,
      view.jumpSeconds, view.paintSeconds);
  if (!s.outFile.empty()) {
    std::string error;
    if (!WritePng(s.outFile, screen, ViewCommandLine(view.Place()), view.CurIter(), view.ColorID(),
                  error))
      std::fprintf(stderr, "%s\n", error.c_str());
  }
  SDL_Quit();
  return 0;
}
