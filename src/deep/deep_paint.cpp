// DeepModel's painting: the palettes and the colourings, through the long double model's
// batched kernels, from each pixel's full iterate; the escape data the colourings paint by,
// and the certified escape test that leaves painting nothing to decide.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <variant>

#include "colour/escape.h"
#include "colour/gradient_set.h"
#include "colour/shade.h"
#include "deep/model_state.h"
#include "model/colour_paint.h"
#include "model/escaped_values.h"
#include "model/paint_kernels.h"
#include "model/row_partition.h"

namespace {

// Pixels are painted in pieces of this many (a multiple of the kernels' groups), with
// their full iterates gathered first.
constexpr int kPiece = 64;

}  // namespace

void DeepModel::Settle() {
  State& s = *state_;
  const deep::PixelArrays px = Pixels();
  std::visit([&](const auto& t) { t.Settle(px); }, s.tier);
  s.escalation.Settle(px);
  if (nuFrac) FinishEscapes();
}

// c for the steps past the escape: the pixel's place rounded to long double, whose
// rounding is far below the iterate there (|z| > 2).
void DeepModel::FinishEscapes() {
  State& s = *state_;
  const deep::PixelArrays px = Pixels();
  const long double cr0 = s.centreRe.ToLongDouble(), ci0 = s.centreIm.ToLongDouble();
  const bool withDerivative = colour::NeedsDerivative(colouring);
  std::vector<int> lowest(static_cast<std::size_t>(height), INT_MAX);
  std::visit(
      [&](const auto& t) {
        ForEachRow(height, [&](int y) {
          const long double ci = ci0 + spanIm * (y - height / 2) / height;
          for (int x = 0; x < width; ++x) {
            const long i = static_cast<long>(y) * width + x;
            if (active[i] || !std::isnan(nuFrac[i])) continue;
            const deep::PixelState st =
                s.slot[i] >= 0 ? s.escalation.StateOf(s.slot[i], px) : t.StateOf(px, i);
            const long double cr = cr0 + spanRe * (x - width / 2) / width;
            // dW/dc = (dr + i dd) 2^dExp: the data's sigma is 2^-dExp.
            const long double sigma = std::ldexp(
                1.0L, static_cast<int>(std::clamp<std::int64_t>(-st.dExp, -20000, 16000)));
            const colour::EscapeData e =
                colour::FinishEscape(st.wr, st.wi, st.dr, st.di, cr, ci, withDerivative, sigma,
                                     static_cast<float>(-st.dExp));
            nuFrac[i] = e.nuFrac;
            log2Distance[i] = e.log2Distance;
            lowest[static_cast<std::size_t>(y)] =
                std::min(lowest[static_cast<std::size_t>(y)], pixIter[i]);
          }
        });
      },
      s.tier);
  for (int l : lowest) bandBase = std::min(bandBase, l);
}

int DeepModel::LowestWithData() const {
  int low = INT_MAX;
  const long n = static_cast<long>(width) * height;
  for (long i = 0; i < n; ++i)
    if (!std::isnan(nuFrac[i])) low = std::min(low, pixIter[i]);
  return low;
}

void DeepModel::SetColouring(colour::Colouring c,
                             std::shared_ptr<const colour::GradientTable> table) {
  State& s = *state_;
  colouring = c;
  const bool derivative = colour::NeedsDerivative(c);
  const bool had = std::visit([](const auto& t) { return t.CarriesDerivative(); }, s.tier);
  std::visit([&](auto& t) { t.CarryDerivative(derivative); }, s.tier);
  s.escalation.CarryDerivative(derivative);
  if (!colour::NeedsEscapeData(c)) {
    gradient.reset();
    nuFrac.reset();
    log2Distance.reset();
    return;
  }
  gradient = table ? std::move(table) : colour::BuiltInTables()[0];
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const bool fresh = !nuFrac;
  if (fresh) {
    nuFrac.reset(new float[n]);
    log2Distance.reset(new float[n]);
  }
  // New data for every pixel: those with a distance need the derivative from count 0.
  std::fill_n(nuFrac.get(), n, NAN);
  std::fill_n(log2Distance.get(), n, NAN);
  bandBase = INT_MAX;
  if (derivative && !had && curIter > 0) {
    const int cur = curIter, catchUp = catchUpIter;
    Clear();
    Jump(cur);
    catchUpIter = catchUp;
  } else {
    FinishEscapes();
  }
  std::fill_n(needsPaint.get(), n, static_cast<unsigned char>(1));
}

void DeepModel::Draw(SDL_Surface*& surface) {
  std::fill_n(needsPaint.get(), static_cast<long>(width) * height, static_cast<unsigned char>(1));
  ReDraw(surface);
}

void DeepModel::ReDraw(SDL_Surface*& surface) {
  if (SDL_LockSurface(surface) < 0) return;
  Uint32* pixels = static_cast<Uint32*>(surface->pixels);
  const int pitchWords = surface->pitch / 4;
  if (colouring == colour::Colouring::kPalette)
    PaintPalettes(pixels, pitchWords, surface->format);
  else
    PaintColoured(pixels, pitchWords);
  repaintAll = false;
  SDL_UnlockSurface(surface);
  SDL_UpdateRect(surface, 0, 0, 0, 0);
}

namespace {

// One row's pieces: the full iterate of every pixel to be painted (of the escaped ones too
// only where escapedIterates, as the palettes paint by it), and a copy of the flags, so
// that painting decides nothing (Settle has marked every certain escape).
template <typename Tier, typename Paint>
void PaintRows(const DeepModel& m, const deep::PixelArrays& px, const Tier& t,
               const deep::Escalation& escalation, const std::int32_t* slot, bool all,
               bool escapedIterates, Paint&& paint) {
  const int cur = m.curIter;
  ForEachRow(m.height, [&](int y) {
    long double wRe[kPiece], wIm[kPiece];
    unsigned char flags[kPiece];
    const long row = static_cast<long>(y) * m.width;
    for (int g = 0; g < m.width; g += kPiece) {
      const int count = std::min(kPiece, m.width - g);
      for (int k = 0; k < count; ++k) {
        const long i = row + g + k;
        flags[k] = m.active[i];
        if (!((m.needsPaint[i] && m.pixIter[i] <= cur) || all)) continue;
        if (!flags[k] && !escapedIterates) continue;
        if (slot[i] >= 0)
          escalation.FullIterate(slot[i], wRe[k], wIm[k]);
        else
          t.FullIterate(px, i, wRe[k], wIm[k]);
      }
      paint(y, g, count, wRe, wIm, flags);
      // A pixel still active is painted again when it next changes.
      for (int k = 0; k < count; ++k)
        if (m.active[row + g + k]) m.needsPaint[row + g + k] = 1;
    }
  });
}

// PaintRows on the tier the model holds, each piece with its offset in the pixel arrays
// and its place in the window: paint(at, count, wRe, wIm, flags, out).
template <typename Tiers, typename Paint>
void PaintPieces(const DeepModel& m, const deep::PixelArrays& px, const Tiers& tier,
                 const deep::Escalation& escalation, const std::int32_t* slot, bool all,
                 bool escapedIterates, Uint32* pixels, int pitchWords, Paint&& paint) {
  std::visit(
      [&](const auto& t) {
        PaintRows(m, px, t, escalation, slot, all, escapedIterates,
                  [&](int y, int g, int count, const long double* wRe, const long double* wIm,
                      unsigned char* flags) {
                    paint(static_cast<long>(y) * m.width + g, count, wRe, wIm, flags,
                          pixels + static_cast<std::size_t>(y) * pitchWords + g);
                  });
      },
      tier);
}

}  // namespace

void DeepModel::PaintPalettes(Uint32* pixels, int pitchWords, SDL_PixelFormat* format) {
  State& s = *state_;
  const deep::PixelArrays px = Pixels();
  const float* values = kernels::EscapedValueTable();
  const int cur = curIter;
  const bool all = repaintAll;
  PaintPieces(*this, px, s.tier, s.escalation, s.slot.get(), all, true, pixels, pitchWords,
              [&](long at, int count, const long double* wRe, const long double* wIm,
                  unsigned char* flags, Uint32* out) {
                kernels::PaintRowBatched(wRe, wIm, pixIter.get() + at, flags,
                                         needsPaint.get() + at, count, cur, all, 2.0L, 4.0L,
                                         values, colorFunc, format, out);
              });
}

// A repaint with a band base other than the last one's repaints every pixel: the escaped
// ones painted before have moved to other bands.
void DeepModel::PaintColoured(Uint32* pixels, int pitchWords) {
  State& s = *state_;
  bool all = repaintAll;
  if (bandBase != paintedBase_) {
    paintedBase_ = bandBase;
    std::fill_n(needsPaint.get(), static_cast<long>(width) * height,
                static_cast<unsigned char>(1));
    all = true;
  }
  colour::PaintParams params;
  params.colouring = colouring;
  params.table = gradient.get();
  params.bandBase = bandBaseGiven > 0 ? bandBaseGiven : bandBase == INT_MAX ? 0 : bandBase;
  const deep::Fx<long double> spacing = Spacing();
  // log2 of m 2^e: float holds it at any depth.
  params.log2Spacing = static_cast<float>(std::log2(spacing.m) + static_cast<double>(spacing.e));
  const deep::PixelArrays px = Pixels();
  const int cur = curIter;
  // Escaped pixels paint from their data alone.
  PaintPieces(*this, px, s.tier, s.escalation, s.slot.get(), all, false, pixels, pitchWords,
              [&](long at, int count, const long double* wRe, const long double* wIm,
                  unsigned char* flags, Uint32* out) {
                kernels::PaintColouredRow(wRe, wIm, pixIter.get() + at, flags,
                                          needsPaint.get() + at, nuFrac.get() + at,
                                          log2Distance.get() + at, count, cur, all, 4.0L, params,
                                          out);
              });
}
