// The key map.
#include "app/keys.h"

// The braces fill KeyAction in field order (act, iterations, x, y), so a 0 holds the iterations
// slot before a factor or fraction.
KeyAction ActionFor(SDLKey sym, SDLMod mod) {
  const bool shift = (mod & KMOD_SHIFT) != 0;
  const bool ctrl = (mod & KMOD_CTRL) != 0;
  switch (sym) {
    case SDLK_ESCAPE:
    case SDLK_q:
      return {Act::Quit};
    case SDLK_SPACE:
      return {Act::TogglePause};
    case SDLK_BACKSPACE:
      return {Act::Restart};
    case SDLK_c:
      return {Act::NextPalette};
    case SDLK_k:
      return {Act::NextColouring};
    case SDLK_PERIOD:
      return {ctrl ? Act::JumpAndOweFrame : Act::OweFrame};
    case SDLK_COMMA:
      // From count 60, Ctrl alone goes back to 40; with Shift too, ApplyToModel holds the target
      // at 0.
      return {Act::StepBack, ctrl ? (shift ? 100 : 20) : (shift ? 5 : 1)};
    case SDLK_LEFTBRACKET:
      return {shift ? Act::FewerSteps : Act::Slower};
    case SDLK_RIGHTBRACKET:
      return {shift ? Act::MoreSteps : Act::Faster};
    case SDLK_MINUS:
      return {Act::Zoom, 0, 2.0f};
    case SDLK_EQUALS:
      return {Act::Zoom, 0, 0.5f};
    case SDLK_UP:
      // Negative y is up: an eighth of a 480-row window is 60 rows.
      return {Act::Pan, 0, 0.0f, -0.125f};
    case SDLK_DOWN:
      return {Act::Pan, 0, 0.0f, 0.125f};
    case SDLK_RIGHT:
      return {Act::Pan, 0, 0.125f, 0.0f};
    case SDLK_LEFT:
      return {Act::Pan, 0, -0.125f, 0.0f};
    case SDLK_p:
      return {Act::PrintPlace};
    case SDLK_s:
      return {Act::SavePicture};
    default:
      return {};
  }
}

bool ChangesView(Act act) {
  return act == Act::Zoom || act == Act::Pan || act == Act::ZoomInAt || act == Act::ZoomOutAt;
}

// Dispatch ignores ApplyToLoop's result while busy, so each action here needs a case there. Quit
// is tested separately because it must also cancel the preparation.
bool LoopOnly(Act act) {
  return act == Act::TogglePause || act == Act::OweFrame || act == Act::FewerSteps ||
         act == Act::MoreSteps || act == Act::Slower || act == Act::Faster;
}

// Dispatch then zeroes resumeTo, or ResumeSlice would carry the picture on to the old level.
bool SetsCount(Act act) {
  return act == Act::Restart || act == Act::StepBack || act == Act::JumpAndOweFrame;
}
