// Mouse gestures of the window -> view changes in whole pixels: a click or the wheel
// zooms about the pointer, a drag with the left button pans. No SDL calls, no model.
#pragma once

#include <SDL.h>

// A press that moves more than this many pixels in x or y is a drag, not a click.
inline constexpr int kDragThreshold = 3;

struct MouseState {
  bool leftDown = false;
  bool dragging = false;
  int pressX = 0, pressY = 0;  // where the left button went down
  int lastX = 0, lastY = 0;    // the pointer as far as the drag has been applied
  int panX = 0, panY = 0;      // whole pixels of view movement the drag still owes
};

struct MouseAction {
  enum class Kind { None, ZoomIn, ZoomOut };
  Kind kind = Kind::None;
  int x = 0, y = 0;  // the pointer's pixel
};

// One button or motion event. A drag only accumulates its pan (TakeDragPan takes it), so
// that a burst of motion events costs one pan.
MouseAction OnMouseEvent(MouseState& mouse, const SDL_Event& event);
// The view movement the drag owes, in whole pixels (x right, y down), now cleared.
void TakeDragPan(MouseState& mouse, int& dx, int& dy);

// A pan fraction of a side of `size` pixels that a model's truncation to whole pixels
// turns back into exactly k pixels (k + 1/2 over the size, rounded to float).
float PixelFraction(int k, int size);
