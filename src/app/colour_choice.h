// A view's colours as the keys, the title and pictures see them: what c and k do, what the
// title says, what a picture records. The ViewModel interface only.
#pragma once

#include <string>

#include <memory>

#include "app/options.h"
#include "app/png_io.h"
#include "app/view_model.h"

// The c key: the next palette, or in one of the other colourings the next gradient.
void NextPaletteOrGradient(ViewModel& model);
// The k key: palette, smooth, distance, both, palette.
void NextColouring(ViewModel& model);
// Whether the next colouring starts the pixels again from count 0: a model with long work
// (a deep view) that starts to carry dz/dc needs it from there.
bool NextColouringRestarts(const ViewModel& model);

// What the title says of the colouring: nothing for the palettes, "smooth classic" (the
// colouring and its gradient) for the others.
std::string ColouringLabel(const ViewModel& model);
// The colouring a picture of the model records: its name, and the gradient's .ggr text.
PictureColouring ColouringOf(const ViewModel& model);
// The same for the first view of the settings, as a model made of them records it.
PictureColouring ColouringOf(const Settings& settings);
// The table of the gradient that the first view of the settings paints with.
std::shared_ptr<const colour::GradientTable> StartGradient(const Settings& settings);
