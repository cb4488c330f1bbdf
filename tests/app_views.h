// Views the program's tests render: shallow, deep in the seahorse valley, and a deep one that
// stays quick at some size.
#pragma once

#include <cstdlib>

#include "app/options.h"

namespace appviews {

inline Settings Shallow() {
  Settings s;
  s.winWidth = 40;
  s.winHeight = 30;
  s.startRe = -0.75L;
  s.startReText = "-0.75";
  s.startIm = -0.1L;
  s.startImText = "0.1";
  s.viewScale = 0.05L;
  return s;
}

// Far below what long double resolves, in the fine boundary of the seahorse valley: the
// pixels escape at many different counts, and some not below a few thousand.
inline Settings Deep() {
  Settings s;
  s.winWidth = 24;
  s.winHeight = 16;
  s.startReText = "-0.743643887037158704752191506114774";
  s.startImText = "0.131825904205311970493132056385139";
  s.startRe = std::strtold(s.startReText.c_str(), nullptr);
  s.startIm = -std::strtold(s.startImText.c_str(), nullptr);
  s.viewScale = 1e-25L;
  return s;
}

// Deep beside a small minibrot in the seahorse valley, found by bench/deep_find: counts from
// about 700 to 1500, so that pictures of some size stay quick.
inline Settings QuickDeep() {
  Settings s;
  s.startReText = "-0.74362794054217584845092501012230676190532322883935324629057462165516044";
  s.startImText = "0.13183051215361402783956827509972466303480318115710948494860408172358423";
  s.startRe = std::strtold(s.startReText.c_str(), nullptr);
  s.startIm = -std::strtold(s.startImText.c_str(), nullptr);
  s.viewScale = 3.6e-17L;
  return s;
}

}  // namespace appviews
