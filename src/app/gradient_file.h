// The -g gradient: a .ggr file read under the reader's limits, and the one-line messages of a
// gradient that cannot be read, from a file or from a picture. Files and text; no SDL, no model.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "app/options.h"
#include "colour/ggr.h"

// Why a gradient cannot be read, as one line: "line N: WHAT `EXCERPT'" (the line quoted as
// Excerpt gives it), or WHAT alone where there is nothing to quote.
std::string GradientProblem(const colour::GgrError& error);

// The bytes of a gradient named `name` read as one: false with error "NAME: PROBLEM". A
// gradient without a name takes the last part of `name`.
bool ReadGradientText(std::string_view text, const std::string& name, colour::Gradient& out,
                      std::string& error);

// Reads the file s.gradientFile (at most colour::kMaxGgrBytes) and sets s.gradientText to the
// gradient it holds, written out again. False after one line on err ("mandel: FILE: why");
// s is then unchanged.
bool LoadGradient(Settings& s, FILE* err);
