// The window title: where the view is, how far the picture has got, which model draws it
// and how far a preparation is. Text only; the loop sets it.
#pragma once

#include <string>

#include "app/view_model.h"

// "mandel  -0.74364 +0.13182i  scale 4e-21  count 12345  deep", then the colouring label
// (ColouringLabel) when one is given, and while a preparation runs "  preparing 40%" (or "
// preparing" while its size is unknown).
std::string TitleText(const ViewPlace& place, int count, ModelKind kind, bool preparing,
                      long long done, long long total, const std::string& colouring = "");
// The title of a view that is not preparing: its place, count, model and colouring.
std::string TitleText(const ViewModel& view);
