// The count at which the rule finishes a picture, found on a sparse sample of its view: a
// model of the same view a quarter as wide and high (fewer for posters), brought to the
// rule's end. Drives the view interface; knows no model's insides.
#pragma once

#include <string>

#include "app/options.h"
#include "app/watch.h"

// How much sparser than the picture of s the sample is: 4 along each side, fewer where the
// sample would keep under 4096 pixels, more where it would pass 2^20 (posters).
int SampleFactor(int width, int height);

struct FoundCount {
  int count = 0;         // 0 when a quit request stopped the search
  double seconds = 0;    // the sample's jumps, preparation aside
  long long pixels = 0;  // of the sample
};

// The rule's count on the sample of s's view (its size divided by SampleFactor, rounded up;
// the same centre and height). Progress and quit through watch.
FoundCount FindCount(const Settings& s, Watch& watch, const std::string& lead = "mandel: ");
