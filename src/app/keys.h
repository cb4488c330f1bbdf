// The key map: a key press with its modifiers -> one small action for the loop to apply.
// SDL's key symbols only; no model, no loop.
#pragma once

#include <SDL.h>

enum class Act {
  None,
  Quit,
  TogglePause,
  Restart,          // Clear, then one Step
  NextPalette,      // the next palette, or in a colouring that is painted the next gradient
  NextColouring,    // palette, smooth, distance, both, palette, ...
  OweFrame,         // one more frame while paused
  JumpAndOweFrame,  // 19 iterations at once, then one more frame
  StepBack,         // back by `iterations`
  FewerSteps,
  MoreSteps,
  Slower,
  Faster,
  Zoom,       // by the factor x
  Pan,        // by the fractions x, y
  ZoomInAt,   // by 2 about the pixel (iterations, y): the point there stays there
  ZoomOutAt,  // by 2 about the pixel (iterations, y)
  PrintPlace,
  SavePicture,
};

struct KeyAction {
  Act act = Act::None;
  int iterations = 0;
  float x = 0;
  float y = 0;
};

// The action of a key; only Shift (either key) and Ctrl (either key) are looked at.
KeyAction ActionFor(SDLKey sym, SDLMod mod);

// Actions that move the view (a pan or a zoom, by key or by mouse).
bool ChangesView(Act act);
// Actions on the loop's own state, which may be applied while the model is busy.
bool LoopOnly(Act act);
// Actions that set the model's count anew, ending any way back to an earlier one.
bool SetsCount(Act act);
