// The -l bookmark: the picture's texts read through png_io and checked before any of them
// reaches the settings.
#include "app/bookmark.h"

#include <string>

#include "app/png_io.h"

bool LoadPicture(Settings& s, FILE* err) {
  PictureInfo info;
  std::string error;
  if (!ReadPictureInfo(s.loadFile, info, error)) {
    std::fprintf(err, "mandel: %s\n", error.c_str());
    return false;
  }
  // The picture's view is the whole view: what the command line said of it goes.
  Settings loaded = s;
  const Settings defaults;
  loaded.startRe = defaults.startRe;
  loaded.startIm = defaults.startIm;
  loaded.startReText.clear();
  loaded.startImText.clear();
  loaded.viewScale = defaults.viewScale;
  if (!ApplyViewLine(info.viewLine, loaded, error)) {
    std::fprintf(err, "mandel: %s: not a picture saved by mandel (%s)\n", s.loadFile.c_str(),
                 error.c_str());
    return false;
  }
  if (info.palette >= kPaletteCount) {
    std::fprintf(err, "mandel: %s: not a picture saved by mandel (palette %d)\n",
                 s.loadFile.c_str(), info.palette);
    return false;
  }
  if ((!s.widthGiven && info.width > kMaxWindowSide) ||
      (!s.heightGiven && info.height > kMaxWindowSide)) {
    std::fprintf(err,
                 "mandel: %s: a %dx%d picture is larger than a window can be; give -x and -y\n",
                 s.loadFile.c_str(), info.width, info.height);
    return false;
  }
  if (!s.widthGiven) loaded.winWidth = info.width;
  if (!s.heightGiven) loaded.winHeight = info.height;
  loaded.startCount = info.count;
  loaded.startPalette = info.palette;
  s = loaded;
  return true;
}
