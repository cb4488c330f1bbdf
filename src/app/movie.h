// Zoom movies (-o NAME.mp4, NAME.mkv or NAME.webm): keyframes at every halving of the scale,
// rendered from the view out (each zoom out by 2 carries the pixels and the reference of the
// keyframe before) and kept in NAME.frames/ so that a stopped movie resumes; then frames
// blended from them, fed to ffmpeg as raw video and encoded under a temporary name. Drives
// the view interface and the ffmpeg pipe; knows no model's insides.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/watch.h"

// The folder of a movie's keyframes: NAME.frames beside NAME.mp4.
std::string KeyframeFolder(const std::string& movie);
// Keyframe k's file in it (k = 0 is the view itself).
std::string KeyframePath(const std::string& movie, int k);

// The argument vector that encodes raw 8-bit RGB frames of width x height from standard
// input into `temp`: H.264 in yuv420p for .mp4 and .mkv, VP9 for .webm. program: a path.
std::vector<std::string> EncoderArguments(const std::string& program, const std::string& movie,
                                          const std::string& temp, int width, int height);

// The whole movie run for s (s.outFile a movie's name), with `program` standing for ffmpeg
// (a name on PATH or a path). Returns the exit status: 0; 1 for a view or size a movie cannot
// have, a missing ffmpeg (both before any work), a file that cannot be written or an encoder
// that failed; 3 without memory; 130 after a quit request (keyframes made so far are kept).
int RenderMovie(const Settings& s, Watch& watch, FILE* err, const std::string& program = "ffmpeg");
