// The keys c and k on a view's colours, and the colours as the title and pictures show them.
#include "app/colour_choice.h"

#include "app/excerpt.h"
#include "app/explorer.h"
#include "colour/ggr.h"
#include "palette/palette.h"

void NextPaletteOrGradient(ViewModel& m) {
  if (m.GetColouring() != colour::Colouring::kPalette)
    m.SetGradientID(m.GradientID() + 1);
  else
    m.SetColorID((m.ColorID() + 1) % kPaletteCount);
}

void NextColouring(ViewModel& m) { m.SetColouring(colour::Next(m.GetColouring())); }

bool NextColouringRestarts(const ViewModel& m) {
  return m.HasLongWork() && colour::NeedsDerivative(colour::Next(m.GetColouring())) &&
         !colour::NeedsDerivative(m.GetColouring());
}

std::string ColouringLabel(const ViewModel& model) {
  const colour::Colouring c = model.GetColouring();
  // The palettes are the default: their title is what it has always been.
  if (c == colour::Colouring::kPalette) return "";
  std::string label = colour::NameOf(c);
  if (const colour::GradientSet* set = model.Gradients())
    label += " " + Excerpt(set->At(model.GradientID()).name, 40);
  return label;
}

PictureColouring ColouringOf(const Settings& s) {
  const auto set = GradientsOf(s);
  return {colour::NameOf(s.colouring), colour::WriteGgr(set->At(set->Start()))};
}

std::shared_ptr<const colour::GradientTable> StartGradient(const Settings& s) {
  const auto set = GradientsOf(s);
  return set->Table(set->Start());
}

PictureColouring ColouringOf(const ViewModel& model) {
  PictureColouring out{colour::NameOf(model.GetColouring()), ""};
  if (const colour::GradientSet* set = model.Gradients())
    out.gradient = colour::WriteGgr(set->At(model.GradientID()));
  return out;
}
