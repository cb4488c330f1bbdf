// Mouse gestures: the click, wheel and drag state machine and the whole-pixel fractions.
#include "app/mouse.h"

#include <cstdlib>

// Turns button and motion events into an immediate zoom at a pixel or into pan that builds up in
// the state. A left press only records its position; later motion and the release decide between
// click and drag. The pan waits there until TakeDragPan hands it over and zeroes it.
MouseAction OnMouseEvent(MouseState& m, const SDL_Event& e) {
  using Kind = MouseAction::Kind;
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN: {
      const int x = e.button.x, y = e.button.y;
      switch (e.button.button) {
        case SDL_BUTTON_LEFT:
          m.leftDown = true;
          m.dragging = false;
          m.pressX = m.lastX = x;
          m.pressY = m.lastY = y;
          return {};
        case SDL_BUTTON_RIGHT:
        case SDL_BUTTON_WHEELDOWN:
          return {Kind::ZoomOut, x, y};
        case SDL_BUTTON_WHEELUP:
          return {Kind::ZoomIn, x, y};
        default:
          return {};
      }
    }
    case SDL_MOUSEMOTION: {
      if (!m.leftDown) return {};
      const int x = e.motion.x, y = e.motion.y;
      // The last position is still the press here, so the first pan includes the threshold travel:
      // pressed at x 100, 103 does nothing, 104 makes panX -4.
      if (!m.dragging &&
          (std::abs(x - m.pressX) > kDragThreshold || std::abs(y - m.pressY) > kDragThreshold))
        m.dragging = true;
      if (m.dragging) {
        // The picture follows the pointer: the view moves the other way.
        m.panX -= x - m.lastX;
        m.panY -= y - m.lastY;
        m.lastX = x;
        m.lastY = y;
      }
      return {};
    }
    case SDL_MOUSEBUTTONUP:
      if (e.button.button != SDL_BUTTON_LEFT || !m.leftDown) return {};
      m.leftDown = false;
      if (m.dragging) {
        // The release may lie beyond the last motion event; this adds the remainder.
        m.panX -= e.button.x - m.lastX;
        m.panY -= e.button.y - m.lastY;
        m.dragging = false;
        return {};
      }
      return {Kind::ZoomIn, m.pressX, m.pressY};
    default:
      return {};
  }
}

void TakeDragPan(MouseState& m, int& dx, int& dy) {
  dx = m.panX;
  dy = m.panY;
  m.panX = m.panY = 0;
}

float PixelFraction(int k, int size) {
  if (k == 0) return 0.0f;
  // The half takes k's sign because truncation goes towards zero: k = -3 gives -3.5 pixels, cut to
  // -3.
  const double half = k > 0 ? 0.5 : -0.5;
  return static_cast<float>((k + half) / size);
}
