// Offline rendering (-o: a view to a PNG without a window or a display). Drives the view
// interface; knows no model's insides.
#pragma once

#include <SDL.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/finish_rule.h"
#include "app/options.h"
#include "app/png_io.h"
#include "app/view_model.h"
#include "app/watch.h"

// The settings of s's samples: its sides times s.samples, the rest as it is.
Settings Sampled(const Settings& s);

// A surface of the model's pixel words: red in bits 16-23, green 8-15, blue 0-7; null when
// there is no memory for it.
SDL_Surface* MakeSurface(int width, int height);
using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// The pixels still active in the model, counted by painting: a repaint paints exactly the
// pixels that are due, which after one repaint are the active ones. Leaves a and b (two
// surfaces of the model's size) painted over.
long long CountActivePixels(ViewModel& model, SDL_Surface*& a, SDL_Surface*& b);

// The count that -n or -l asks for; 0 for the rule.
int AskedCount(const Settings& s);

// What the progress line says of RenderView's work besides the count.
struct RenderLine {
  std::string lead = "mandel: ";  // what the line begins with (a movie says its keyframe)
  std::string sample;          // the sample the rule runs on ("160x120"); empty for none
  double expectedSeconds = 0;  // of a deep view's one jump, when known; 0 for unknown
  double jumpSeconds = 0;      // out: the time RenderView spent in Jump
};

// Brings the model to the count of s (-n, else the count from -l, else the rule of
// finish_rule.h on this model) in doubling steps (a deep model to an asked count in one
// Jump: its Jumps compose only to within its approximation), then paints the whole picture
// onto surface. Once it has taken more than a second a progress line shows how far it is;
// between steps, and during a deep view's long preparation, a quit request stops it: false
// when one did.
bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, Watch& watch,
                RenderLine& line);
// The same with a watch of its own on err.
bool RenderView(ViewModel& model, SDL_Surface*& surface, const Settings& s, FILE* err);

// Brings model, made for `sampled` (s with samples x samples as many pixels), to the count
// -o renders s at: the count asked, else for a deep model the rule's count on a sample of the
// view (count_sample.h) in one Jump, else the rule on the model itself; then paints the
// whole picture onto surface (of the model's size). False when a quit request stopped it.
// lead: the start of the progress line.
bool RenderAsPicture(ViewModel& model, SDL_Surface*& surface, const Settings& s, Watch& watch,
                     const std::string& lead = "mandel: ");
// Writes surface (s.samples x s.samples as many pixels as s's picture) to s.outFile, each
// pixel the average of its samples in linear light. False with error.
bool WriteSampled(const Settings& s, SDL_Surface* surface, const PictureText& text,
                  std::string& error);

// The whole -o run: starts SDL's video under the dummy driver unless video is already up,
// renders the view of s and writes the PNG (a movie for a movie's name, movie.h). A deep
// view's count is found by the rule on a sparse sample of the view (count_sample.h) and
// rendered in one Jump, so that the picture is the one -n or -l of it gives. Returns the exit
// status: 0, 1 when the file cannot be written (checked before rendering too), 3 without
// memory for the picture, 130 after a quit request; messages go to err.
int RenderToFile(const Settings& s, FILE* err);
