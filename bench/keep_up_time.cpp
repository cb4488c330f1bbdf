// How a fresh view fills in in the explorer's loop: the real loop, paced at its frame rate,
// under SDL's dummy video driver, timed until it rests. Prints the time to rest, the count
// reached and the longest time between two paints; writes the last picture as a PNG when
// asked, for comparison with -o -n of the same count.
// Usage: keep_up_time [-o out.png] [other mandel options: -r -i -z -x -y]
#include <SDL.h>

#include <algorithm>
#include <cstdio>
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
  void Jump(int n) override { m_.Jump(n); }
  int GetVisIter(int limit) override { return m_.GetVisIter(limit); }
  void Draw(SDL_Surface*& s) override {
    m_.Draw(s);
    Painted();
  }
  void ReDraw(SDL_Surface*& s) override {
    m_.ReDraw(s);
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

  double firstPaint = -1, lastPaint = -1, longestGap = 0;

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
  ParsedOptions options = ParseOptions(argc, argv, stderr);
  if (options.exitStatus != 0) return options.exitStatus;
  Settings& s = options.settings;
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
      "%.3f s\n",
      end - start, view.CurIter(), view.firstPaint - start, view.longestGap);
  if (!s.outFile.empty()) {
    std::string error;
    if (!WritePng(s.outFile, screen, ViewCommandLine(view.Place()), view.CurIter(), view.ColorID(),
                  error))
      std::fprintf(stderr, "%s\n", error.c_str());
  }
  SDL_Quit();
  return 0;
}
