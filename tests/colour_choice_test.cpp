// The colours of a view as the keys, the title and pictures see them: c and k, the label in
// the title, what a picture records, and the choice carried through the switch to the deep
// model (which paints its palette meanwhile) and back.
#include "app/colour_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/explorer.h"
#include "app/options.h"
#include "colour/ggr.h"

namespace {

constexpr int kW = 16, kH = 12;
const char* const kRe = "-0.7453";
const char* const kIm = "0.1127";

Settings ViewSettings(long double scale) {
  Settings s;
  s.winWidth = kW;
  s.winHeight = kH;
  s.startReText = kRe;
  s.startImText = kIm;
  s.startRe = std::strtold(kRe, nullptr);
  s.startIm = -std::strtold(kIm, nullptr);
  s.viewScale = scale;
  return s;
}

// k cycles the four colourings; c turns the palettes in the palettes, the gradients (modulo
// their count) in a colouring, and leaves the other alone.
TEST(ColourChoice, KeysOnAView) {
  auto view = MakeViewModel(ViewSettings(1e-3L), true);
  NextPaletteOrGradient(*view);
  EXPECT_EQ(view->ColorID(), 1);
  EXPECT_EQ(view->GradientID(), 0);
  const colour::Colouring order[] = {colour::Colouring::kSmooth, colour::Colouring::kDistance,
                                     colour::Colouring::kBoth, colour::Colouring::kPalette};
  for (colour::Colouring c : order) {
    NextColouring(*view);
    EXPECT_EQ(view->GetColouring(), c);
  }
  NextColouring(*view);
  const int count = view->Gradients()->Count();
  for (int i = 0; i < count + 2; ++i) NextPaletteOrGradient(*view);
  EXPECT_EQ(view->GradientID(), 2);
  EXPECT_EQ(view->ColorID(), 1);
}

// A picture records the colouring's name and the gradient in use, which reads back to it.
TEST(ColourChoice, WhatAPictureRecords) {
  auto view = MakeViewModel(ViewSettings(1e-3L), true);
  view->SetColouring(colour::Colouring::kDistance);
  view->SetGradientID(1);
  const PictureColouring p = ColouringOf(*view);
  EXPECT_EQ(p.colouring, "distance");
  colour::Gradient g;
  colour::GgrError problem;
  ASSERT_TRUE(colour::ReadGgr(p.gradient, g, problem));
  EXPECT_EQ(g, view->Gradients()->At(1));
  view->SetColouring(colour::Colouring::kPalette);
  EXPECT_EQ(ColouringOf(*view).colouring, "palette");
}

// The colouring and the gradient chosen go with the view into the deep model, which paints
// them too, and come back with long double.
TEST(ColourChoice, SurvivesTheSwitchBothWays) {
  Settings s = ViewSettings(1e-14L);
  s.startPalette = 2;
  s.colouring = colour::Colouring::kBoth;
  auto explorer = MakeViewModel(s, true);
  explorer->SetGradientID(3);
  ASSERT_EQ(explorer->Kind(), ModelKind::LongDouble);
  EXPECT_EQ(explorer->LongDouble()->colouring, colour::Colouring::kBoth);
  EXPECT_EQ(ColouringLabel(*explorer), "both " + explorer->Gradients()->At(3).name);
  for (int i = 0; i < 8 && explorer->Kind() == ModelKind::LongDouble; ++i) explorer->Zoom(0.5f);
  ASSERT_EQ(explorer->Kind(), ModelKind::Deep);
  EXPECT_EQ(explorer->GetColouring(), colour::Colouring::kBoth);
  EXPECT_EQ(explorer->GradientID(), 3);
  EXPECT_EQ(explorer->Deep()->colouring, colour::Colouring::kBoth);
  EXPECT_EQ(explorer->Deep()->gradient, explorer->Gradients()->Table(3));
  EXPECT_EQ(ColouringLabel(*explorer), "both " + explorer->Gradients()->At(3).name);
  for (int i = 0; i < 12 && explorer->Kind() == ModelKind::Deep; ++i) explorer->Zoom(2.0f);
  ASSERT_EQ(explorer->Kind(), ModelKind::LongDouble);
  EXPECT_EQ(explorer->LongDouble()->colouring, colour::Colouring::kBoth);
  EXPECT_EQ(explorer->LongDouble()->gradient, explorer->Gradients()->Table(3));
  EXPECT_EQ(explorer->ColorID(), 2);
  explorer->SetColouring(colour::Colouring::kPalette);
  EXPECT_EQ(ColouringLabel(*explorer), "");
}

// A gradient of the settings' own comes first, and the view starts with it.
TEST(ColourChoice, TheSettingsGradientFirst) {
  Settings s = ViewSettings(1e-3L);
  s.gradientText = "GIMP Gradient\nName: mine\n1\n0 0.5 1 0 0 1 1 1 1 0 1 0 0\n";
  s.colouring = colour::Colouring::kSmooth;
  auto explorer = MakeViewModel(s, true);
  EXPECT_EQ(explorer->GradientID(), 0);
  EXPECT_EQ(explorer->Gradients()->At(0).name, "mine");
  EXPECT_EQ(explorer->Gradients()->Count(), colour::GradientSet().Count() + 1);
  EXPECT_EQ(ColouringLabel(*explorer), "smooth mine");
}

}  // namespace
