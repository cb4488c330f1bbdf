// Keeping up in a deep view: the slice arithmetic, and the loop's frames on a stand-in model
// with long work whose jumps cost time on the test's own clock: the slices grow as pixels
// escape, land on the rule's counts, are painted in between, and stop where the rule says.
#include "app/keep_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/loop.h"
#include "test_util.h"

namespace {

TEST(NextSliceTest, FollowsTheRateWithinAQuarterAndTwice) {
  const struct {
    int slice, length;
    double took, budget, rate;  // rate: of the slice before; 0 for none
    int next;
  } cases[] = {
      {1000, 1000, 0.05, 0.1, 0, 2000},  // twice as fast as asked: twice as long
      {1000, 1000, 0.0, 0.1, 0, 2000},   // no time at all: still only twice
      {1000, 1000, 0.08, 0.1, 0, 1250},  // in between: the rate it ran at
      {1000, 1000, 0.125, 0.1, 0, 800},
      {1000, 1000, 0.125, 0.1, 4000, 800},   // faster than the slice before: the rate alone
      {1000, 1000, 0.125, 0.1, 10000, 640},  // slower: lower again by as much
      {1000, 1000, 1.0, 0.1, 0, 250},        // far too slow: a quarter, not a tenth
      {1000, 300, 0.001, 0.1, 0, 1000},      // cut short by its target: never longer
      {1000, 300, 0.06, 0.1, 0, 500},        // ... but shorter when even that was slow
      {20, 20, 1.0, 0.1, 0, kMinSlice},      // never below the floor
      {kMaxSlice, kMaxSlice, 0.0, 0.1, 0, kMaxSlice},
  };
  for (const auto& c : cases) {
    double rate = c.rate;
    EXPECT_EQ(NextSlice(c.slice, c.length, c.took, c.budget, rate), c.next)
        << c.slice << " " << c.length << " " << c.took << " " << c.rate;
    EXPECT_DOUBLE_EQ(rate, c.took > 0 ? c.length / c.took : 0);
  }
}

TEST(SliceSecondsTest, TheFrameTimeWithinItsBounds) {
  EXPECT_DOUBLE_EQ(SliceSeconds(8), 1.0 / 8);
  EXPECT_DOUBLE_EQ(SliceSeconds(30), kMinSliceSeconds);
  EXPECT_DOUBLE_EQ(SliceSeconds(2), kMaxSliceSeconds);
  EXPECT_DOUBLE_EQ(SliceSeconds(0), kJumpSliceSeconds);
}

// A deep view in miniature: 48 pixels, all active up to count 500, then escaping steadily
// until 3000, 8 never. Each jump costs 20 microseconds per active pixel and iteration on the
// test's clock, so that slices must grow as pixels escape to fill a frame.
class EscapingModel final : public ViewModel {
 public:
  static long long ActiveAt(int count) {
    if (count < 500) return 48;
    if (count >= 3000) return 8;
    return 48 - 40LL * (count - 500) / 2500;
  }
  int Step() override {
    log.push_back("step");
    Advance(cur + 1);
    return cur++;
  }
  void Jump(int n) override {
    log.push_back("jump " + std::to_string(n));
    lengths.push_back(n - cur);
    targets.push_back(n);
    Advance(n);
    cur = n;
  }
  int GetVisIter(int) override { return 0; }
  void Draw(SDL_Surface*&) override { log.push_back("draw"); }
  void ReDraw(SDL_Surface*&) override { log.push_back("paint"); }
  void Clear() override { cur = 0; }
  void Pan(float, float) override {}
  void Zoom(float) override {}
  int CurIter() const override { return cur; }
  int CatchUpIter() const override { return 0; }
  int ColorID() const override { return 0; }
  long long ActivePixels() const override { return ActiveAt(cur); }
  void SetColorID(int) override {}
  int VisIterLimit() const override { return 1 << 20; }
  ModelKind Kind() const override { return ModelKind::Deep; }
  ViewPlace Place() const override { return {"0", "1", 1e-20L}; }
  bool HasLongWork() const override { return true; }
  bool Prepare(int, LongWork*) override { return true; }

  std::vector<std::string> log;
  std::vector<int> lengths;  // of each jump
  std::vector<int> targets;
  double clock = 0;
  int cur = 0;

 private:
  void Advance(int to) {
    for (int c = cur; c < to; ++c) clock += 20e-6 * ActiveAt(c);
  }
};

class KeepUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    screen = testutil::DummySurface(8, 6);
    ASSERT_NE(screen, nullptr);
    settings.frameRate = 8;
    loop.clock = [this] { return model.clock; };
    loop.sleep = [](int) {};
    StartView(loop);
    for (int i = 0; i < 1000 && Busy(loop); ++i) {
      loop.prep.WaitFor(0.01);
      RunPass(loop);
    }
    ASSERT_FALSE(Busy(loop));
    model.log.clear();
  }
  SDL_Surface* screen = nullptr;
  Settings settings;
  EscapingModel model;
  Loop loop{model, screen, settings, LoopState{}, stdout};
};

TEST_F(KeepUpTest, SlicesGrowAsPixelsEscapeAndStopAtTheRule) {
  for (int i = 0; i < 400; ++i) RunPass(loop);
  // The rule: 256, 512, ..., 4096 each saw escapes since the one before; 8192 none.
  EXPECT_EQ(model.cur, 8192);
  EXPECT_TRUE(loop.keepUp.rule.Finished());
  // Jumps only, each painted before the next; never a Step.
  std::vector<int> checkpoints;
  for (std::size_t i = 0; i < model.log.size(); ++i) {
    ASSERT_NE(model.log[i], "step") << i;
    if (model.log[i].rfind("jump", 0) == 0) {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(model.log[i - 1], "paint") << i;
    }
  }
  // A frame at 8 per second fills an eighth of a second: with all 48 pixels active that is
  // about 130 iterations, with 8 about 780.
  ASSERT_GE(model.lengths.size(), 12u);
  EXPECT_LT(model.lengths[3], 260);
  EXPECT_GT(model.lengths[model.lengths.size() - 3], 500);
  // Every count the rule looks at is one a jump landed on.
  for (int c = 256; c <= 8192; c *= 2)
    EXPECT_NE(std::find(model.targets.begin(), model.targets.end(), c), model.targets.end()) << c;

  // Resting: no frame, no call on the model, however many passes.
  const std::size_t calls = model.log.size();
  for (int i = 0; i < 50; ++i) RunPass(loop);
  EXPECT_EQ(model.log.size(), calls);

  // The keys keep their meaning: paused, `.` makes one frame of one Step.
  HandleKey(loop, SDLK_SPACE, KMOD_NONE);
  HandleKey(loop, SDLK_PERIOD, KMOD_NONE);
  for (int i = 0; i < 5; ++i) RunPass(loop);
  EXPECT_EQ(std::vector<std::string>(model.log.begin() + calls, model.log.end()),
            (std::vector<std::string>{"step", "paint"}));
  EXPECT_EQ(model.cur, 8193);
}

TEST_F(KeepUpTest, PausedPicturesDoNotKeepUp) {
  HandleKey(loop, SDLK_SPACE, KMOD_NONE);
  for (int i = 0; i < 20; ++i) RunPass(loop);
  EXPECT_TRUE(model.log.empty());
  EXPECT_FALSE(loop.keepUp.rule.Finished());
}

TEST_F(KeepUpTest, ALongFrameHoldsSeveralSlicesPaintedInBetween) {
  settings.frameRate = 2;  // half a second a frame, slices of at most a fifth
  loop.jumps.slice = 10;   // ... which the first ones grow to
  const double start = model.clock;
  RunPass(loop);
  // The frame's paint, then slices each painted before the next, as long as another fits.
  ASSERT_GE(model.log.size(), 6u);
  for (std::size_t i = 0; i < model.log.size(); ++i)
    EXPECT_EQ(model.log[i].substr(0, 4), i % 2 == 0 ? "pain" : "jump") << i;
  EXPECT_EQ(model.log.back().substr(0, 4), "jump");
  EXPECT_LE(model.clock - start, 0.5 + 2 * kMaxSliceSeconds);
  EXPECT_GE(model.clock - start, 0.5 - kMaxSliceSeconds);
}

}  // namespace
