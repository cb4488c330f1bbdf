// FinishRule: when a picture has stopped changing, the rule that -o and the window's deep
// frames follow. Counts only; no model, no SDL.
#pragma once

// The counts 256, 512, 1024, ... are looked at in turn; the picture is finished at the
// first doubling in which no pixel escaped, once some pixel has escaped at all (a view whose
// escapes all lie deeper would otherwise stop at once), or as soon as none is left active;
// never beyond the last count (kMaxAutoCount unless a count is asked for).
inline constexpr int kFirstRenderCount = 256;
inline constexpr int kMaxAutoCount = 1000000;

class FinishRule {
 public:
  // pixels: of the picture; last: the count it never goes beyond; floor: a count below which
  // it never finishes but at the last (a window's carried pixels wait for their count).
  explicit FinishRule(long long pixels, int last = kMaxAutoCount, int floor = 0);
  FinishRule() : FinishRule(0) {}

  // The next count the rule looks at (the last one once finished).
  int Next() const { return next_; }
  // The pixels still active at count Next() (or later); returns Finished().
  bool Record(long long active);
  bool Finished() const { return finished_; }
  // Moves Next() past count without looking: for a count reached by other means.
  void SkipTo(int count);
  // Active pixels at the last count recorded; -1 before the first.
  long long Active() const { return before_; }

 private:
  long long pixels_;
  int last_;
  int floor_;
  int next_;
  long long before_ = -1;
  bool finished_ = false;
};
