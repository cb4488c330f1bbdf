// AbstractModel: the precision rule, the switch and the forwarding operations.
// Only bookkeeping here: all pixel work is the model's.
#include "facade/abstract_model.h"

#include <cmath>

AbstractModel::AbstractModel(int width_, int height_, Position pos_)
    : precision('0'),
      floatBits(22),
      doubleBits(52),
      longDoubleBits(63),
      width(width_),
      height(height_),
      pos(pos_) {
  // No model exists yet, so the first one is created for exactly this view.
  SetPrecision(GetPrecisionRequirement(width, height, pos), width, height);
}

AbstractModel::~AbstractModel() { DestroyModel(); }

template <typename Fn>
void AbstractModel::With(Fn&& fn) const {
  switch (precision) {
    case 'f':
      fn(*floatModel);
      break;
    case 'd':
      fn(*doubleModel);
      break;
    case 'l':
      fn(*longDoubleModel);
      break;
    default:
      break;
  }
}

// precision goes to '0' first, so that a creation which throws afterwards leaves a
// facade that knows it has no model.
void AbstractModel::DestroyModel() {
  precision = '0';
  delete floatModel;
  delete doubleModel;
  delete longDoubleModel;
  floatModel = nullptr;
  doubleModel = nullptr;
  longDoubleModel = nullptr;
}

// The relative pixel sizes are compared by magnitude, so that a view centred at a
// negative coordinate is judged like its mirror image. m takes B on a tie and whenever
// the comparison is unordered; a NaN m fails both tests and gets 'l'.
char AbstractModel::GetPrecisionRequirement(int width_, int height_, Position pos_) const {
  const long double a = std::fabs(pos_.spanRe / pos_.centerRe / static_cast<long double>(width_));
  const long double b = std::fabs(pos_.spanIm / pos_.centerIm / static_cast<long double>(height_));
  const double m = static_cast<double>(b > a ? a : b);
  if (m > std::ldexp(1.0, -floatBits)) return 'f';
  if (m > std::ldexp(1.0, -doubleBits)) return 'd';
  return 'l';
}

void AbstractModel::SetPrecision(char letter, int /*width*/, int /*height*/) {
  With([this](auto& m) { pos = {m.centerRe, m.centerIm, m.spanRe, m.spanIm}; });
  if (letter == '0') letter = GetPrecisionRequirement(width, height, pos);
  if (letter == precision) return;
  DestroyModel();
  switch (letter) {
    case 'f':
      floatModel =
          new MandelModel<float>(width, height, pos.centerRe, pos.centerIm, pos.spanRe, pos.spanIm);
      break;
    case 'd':
      doubleModel = new MandelModel<double>(width, height, pos.centerRe, pos.centerIm, pos.spanRe,
                                            pos.spanIm);
      break;
    case 'l':
      longDoubleModel = new MandelModel<long double>(width, height, pos.centerRe, pos.centerIm,
                                                     pos.spanRe, pos.spanIm);
      break;
    default:
      break;
  }
  precision = letter;
}

void AbstractModel::SetPrecision(char letter) { SetPrecision(letter, width, height); }

int AbstractModel::Step() {
  int before = 0;
  With([&](auto& m) { before = m.Step(); });
  return before;
}

void AbstractModel::Jump(int n) {
  SetPrecision('0');
  With([n](auto& m) { m.Jump(n); });
}

void AbstractModel::CatchUp() {
  SetPrecision('0');
  With([](auto& m) { m.Jump(m.catchUpIter); });
}

void AbstractModel::Draw(SDL_Surface*& surface) {
  SetPrecision('0');
  With([&](auto& m) { m.Draw(surface); });
}

void AbstractModel::ReDraw(SDL_Surface*& surface) {
  SetPrecision('0');
  With([&](auto& m) { m.ReDraw(surface); });
}

void AbstractModel::Pan(float dx, float dy) {
  SetPrecision('0');
  With([=](auto& m) { m.Pan(dx, dy); });
}

void AbstractModel::Zoom(float factor) {
  SetPrecision('0');
  With([=](auto& m) { m.Zoom(factor); });
}

void AbstractModel::Clear() {
  SetPrecision('0');
  With([](auto& m) { m.Clear(); });
}

void AbstractModel::SetColors(int n) {
  SetPrecision('0');
  With([n](auto& m) {
    const int r = n % m.paletteCount;  // in (-paletteCount, paletteCount)
    m.colorID = r < 0 ? r + m.paletteCount : r;
    m.colorFunc = m.palettes[m.colorID];
  });
}

void AbstractModel::ChangeColors() {
  SetPrecision('0');
  With([](auto& m) {
    m.colorID = (m.colorID + 1) % m.paletteCount;
    m.colorFunc = m.palettes[m.colorID];
  });
}

int AbstractModel::GetCurIter() const {
  int n = 0;
  With([&](const auto& m) { n = m.curIter; });
  return n;
}

int AbstractModel::GetColorID() const {
  int id = 0;
  With([&](const auto& m) { id = m.colorID; });
  return id;
}

Position AbstractModel::GetPos() const {
  Position p = pos;
  With([&](const auto& m) { p = {m.centerRe, m.centerIm, m.spanRe, m.spanIm}; });
  return p;
}

int AbstractModel::GetVisIter(int limit) {
  int n = 0;
  With([&](auto& m) { n = m.GetVisIter(limit); });
  return n;
}
