// The program's exit statuses, one name each, for SDL_main and the offline renderer.
#pragma once

inline constexpr int kExitFailure = 1;      // SDL start-up, a bad option or value, a file
inline constexpr int kExitNoVideoMode = 2;  // no video mode could be set
inline constexpr int kExitOutOfMemory = 3;  // no memory for the picture
// A -j run or an -o rendering cut short by Ctrl-C or SIGTERM: 128 + SIGINT, as a shell
// reports Ctrl-C.
inline constexpr int kExitInterrupted = 130;
