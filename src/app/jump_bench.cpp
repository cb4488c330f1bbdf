// The scripted jump benchmark: fifteen rows of Jump, Draw and one view change.
#include "app/jump_bench.h"

#include "app/clock.h"

namespace {

enum class Change { None, Pan, Zoom };

struct ScriptRow {
  int jumpTo;  // absolute count
  Change change;
  float a;  // Pan: fraction of the width; Zoom: the factor
  float b;  // Pan: fraction of the height
};

// No factor is 2 or 0.5, so every Zoom restarts all pixels and the next Jump computes
// the whole picture; after a Pan only the exposed strip is new.
constexpr ScriptRow kScript[] = {
    {100, Change::Pan, 0.2f, 0.0f},
    {100, Change::Zoom, 0.125f, 0},
    {100, Change::Pan, -0.0625f, 0.0625f},
    {100, Change::Zoom, 0.25f, 0},
    {100, Change::Pan, 0.125f, -0.125f},
    {100, Change::Zoom, 0.25f, 0},
    {100, Change::Pan, -0.125f, 0.0f},
    {100, Change::Zoom, 0.125f, 0},
    {100, Change::Pan, -0.25f, 0.0f},
    {100, Change::Zoom, 0.125f, 0},
    {100, Change::Pan, 0.0f, 0.25f},
    {100, Change::Zoom, 0.125f, 0},
    {100, Change::Zoom, 0.125f, 0},
    {200, Change::Zoom, 0.125f, 0},
    {200, Change::None, 0, 0},
};

// Whether a quit request is waiting in SDL's queue; the queue is left as it was.
bool QuitPending() {
  SDL_Event event;
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

// Adds the duration of one call, between two clock readings, to total.
template <typename Call>
void Timed(double& total, Call&& call) {
  const double start = nowSeconds();
  call();
  total += nowSeconds() - start;
}

}  // namespace

std::optional<JumpTotals> RunJumpBenchmark(MandelModel<long double>& model, SDL_Surface*& screen,
                                           FILE* out) {
  JumpTotals t;
  for (const ScriptRow& row : kScript) {
    // A row on a large picture can take seconds: Ctrl-C waits for one row at most.
    if (QuitPending()) return std::nullopt;
    Timed(t.jump, [&] { model.Jump(row.jumpTo); });
    Timed(t.draw, [&] { model.Draw(screen); });
    if (row.change == Change::Pan) Timed(t.misc, [&] { model.Pan(row.a, row.b); });
    if (row.change == Change::Zoom) Timed(t.misc, [&] { model.Zoom(row.a); });
  }
  std::fprintf(out, "\r%2.3f draw, %2.3f jump, %2.3f misc, %2.3f sec total", t.draw, t.jump, t.misc,
               t.draw + t.jump + t.misc);
  std::fflush(out);
  return t;
}
