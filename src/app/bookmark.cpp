// The -l bookmark: reading a picture's texts and checking them before any reaches the
// settings, so that a crafted file gets one message and never a view the models cannot take.
#include "app/bookmark.h"

#include "app/excerpt.h"
#include "app/gradient_file.h"

namespace {

bool Report(bool ok, const std::string& error, FILE* err) {
  if (!ok) std::fprintf(err, "mandel: %s\n", error.c_str());
  return ok;
}

}  // namespace

bool ApplyPicture(const PictureInfo& info, Settings& s, std::string& error) {
  const std::string name = Excerpt(s.loadFile, kNameExcerptLength);
  const std::string notOurs = name + ": not a picture saved by mandel (";
  // The picture's view is the whole view: what the command line said of it goes.
  Settings loaded = s;
  const Settings defaults;
  loaded.startRe = defaults.startRe;
  loaded.startIm = defaults.startIm;
  loaded.startReText.clear();
  loaded.startImText.clear();
  loaded.viewScale = defaults.viewScale;
  loaded.scaleExponent = defaults.scaleExponent;
  std::string why;
  if (!ApplyViewLine(info.viewLine, loaded, why)) {
    error = notOurs + why + ")";
    return false;
  }
  if (info.count < 1 || info.count > kMaxRenderCount) {
    error = notOurs + "count " + std::to_string(info.count) + " is not from 1 to " +
            std::to_string(kMaxRenderCount) + ")";
    return false;
  }
  if (info.palette >= kPaletteCount) {
    error = notOurs + "palette " + std::to_string(info.palette) + ")";
    return false;
  }
  // A colouring and a gradient given on the command line stand, as the sides do.
  if (!info.colouring.empty()) {
    const auto colouring = colour::ColouringNamed(info.colouring);
    if (!colouring) {
      error = notOurs + "colouring `" + Excerpt(info.colouring) + "')";
      return false;
    }
    if (!s.colouringGiven) loaded.colouring = *colouring;
  }
  if (!info.gradient.empty()) {
    colour::Gradient g;
    colour::GgrError problem;
    if (!colour::ReadGgr(info.gradient, g, problem)) {
      error = notOurs + "its gradient, " + GradientProblem(problem) + ")";
      return false;
    }
    if (s.gradientFile.empty()) loaded.gradientText = colour::WriteGgr(g);
  }
  if (info.samples < 1 || info.samples > kMaxSamples) {
    error = notOurs + "samples " + std::to_string(info.samples) + ")";
    return false;
  }
  // A poster opens again as a poster; in a window, or as a movie, only at a window's size.
  const bool picture = WritesPicture(s);
  const int most = picture ? kMaxPosterSide : kMaxWindowSide;
  if ((!s.widthGiven && info.width > most) || (!s.heightGiven && info.height > most)) {
    error = name + ": a " + std::to_string(info.width) + "x" + std::to_string(info.height) +
            (picture ? " picture is larger than -o can write"
                     : " picture is larger than a window can be") +
            "; give -x and -y";
    return false;
  }
  if (!s.samplesGiven) loaded.samples = static_cast<int>(info.samples);
  if (!s.widthGiven) loaded.winWidth = info.width;
  if (!s.heightGiven) loaded.winHeight = info.height;
  loaded.startCount = static_cast<int>(info.count);
  loaded.startPalette = static_cast<int>(info.palette);
  s = loaded;
  return true;
}

bool LoadPicture(Settings& s, FILE* err) {
  PictureInfo info;
  std::string error;
  return Report(ReadPictureInfo(s.loadFile, info, error) && ApplyPicture(info, s, error), error,
                err);
}

bool LoadPicture(std::span<const unsigned char> bytes, Settings& s, FILE* err) {
  PictureInfo info;
  std::string error;
  return Report(ReadPictureInfo(bytes, s.loadFile, info, error) && ApplyPicture(info, s, error),
                error, err);
}
