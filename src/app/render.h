// Offline rendering (-o: a view to a PNG without a window or a display). Drives the view
// interface; knows no model's insides.
#pragma once

#include <SDL.h>

#include <cstdio>

#include "app/finish_rule.h"
#include "app/options.h"
#include "app/view_model.h"

// Without -n (or a count from -l), -o finishes the picture by the rule of finish_rule.h.

// The pixels still active in the model, counted by painting: a repaint paints exactly the
// pixels that are due, which after one repaint are the active ones. Leaves a and b (two
// surfaces of the model's size) painted over.
long long CountActivePixels(ViewModel& model, SDL_Surface*& a, SDL_Surface*& b);

// Brings the model to the count of s (-n, else the count from -l, else the rule above) in
// doubling steps (a deep model to an asked count in one Jump: its Jumps compose only to
// within its approximation), then paints the whole picture onto surface. Once it has taken more
// than a second, a progress line after each step goes to err. Between steps, and while a deep view
// prepares a step on a thread of its own, it looks for a quit request (SDL makes one of Ctrl-C and
// SIGTERM); false when one stopped it.
bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, FILE* err);

// The whole -o run: starts SDL's video under the dummy driver unless video is already up,
// renders the view of s and writes the PNG. A deep view's count found by the rule is drawn
// again by a fresh model in one Jump, so that the picture is the one -n or -l of it gives. Returns
// the exit status: 0, 1 when the file cannot be written (checked before rendering too), 3 without
// memory for the picture, 130 after a quit request; messages go to err.
int RenderToFile(const Settings& s, FILE* err);
