// The scripted jump benchmark (-j): a fixed run of Jump, Draw, Pan and Zoom calls on
// the model, each timed, and one summary line. Never sleeps, and of the events looks only
// for a pending quit request.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <optional>

#include "model/mandel_model.h"

// Seconds summed over the script's calls; the gaps between calls are counted nowhere.
struct JumpTotals {
  double draw = 0;  // the 15 Draw calls
  double jump = 0;  // the 15 Jump calls
  double misc = 0;  // the 6 Pan and 8 Zoom calls
};

// Runs the script on the model as constructed (freshly cleared), then writes the summary
// line, with its leading carriage return and no newline, to out and flushes it. Before each
// row it looks for a quit event (SDL makes one of Ctrl-C and SIGTERM) without taking it or
// any other event; if there is one, the run ends there: nothing written, no totals.
std::optional<JumpTotals> RunJumpBenchmark(MandelModel<long double>& model, SDL_Surface*& screen,
                                           FILE* out);
