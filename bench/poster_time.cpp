// A picture rendered whole by one model and again in bands of tiles, each timed, and how
// many pixels the two share: what the bands cost beside one picture of the same pixels.
// Usage: poster_time TILE_WIDTH BAND_ROWS [mandel options: -r -i -z -x -y -n -a]
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/options.h"
#include "app/png_io.h"
#include "app/poster.h"
#include "app/render.h"

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  const int tileWidth = std::atoi(argv[1]), bandRows = std::atoi(argv[2]);
  argv[2] = argv[0];
  ParsedOptions options = ParseOptions(argc - 2, argv + 2, stderr);
  if (options.exitStatus != 0) return options.exitStatus;
  Settings s = options.settings;
  if (s.renderCount == 0) {
    std::fprintf(stderr, "poster_time: give -n\n");
    return 2;
  }
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  SDL_Init(SDL_INIT_VIDEO);
  s.outFile = "/tmp/poster_time_whole.png";
  double start = nowSeconds();
  if (RenderToFile(s, stderr) != 0) return 1;
  const double whole = nowSeconds() - start;
  PicturePlan plan;
  plan.samples = s.samples;
  plan.banded = true;
  plan.tileWidth = tileWidth;
  plan.bandRows = bandRows;
  plan.tilesAcross = (s.winWidth + tileWidth - 1) / tileWidth;
  plan.bands = (s.winHeight + bandRows - 1) / bandRows;
  s.outFile = "/tmp/poster_time_banded.png";
  start = nowSeconds();
  {
    Watch watch(stderr, start);
    if (RenderBanded(s, plan, static_cast<int>(s.renderCount), watch, stderr) != 0) return 1;
  }
  const double banded = nowSeconds() - start;
  PictureInfo a, b;
  std::vector<std::uint32_t> pa, pb;
  std::string error;
  ReadPicture("/tmp/poster_time_whole.png", a, pa, error);
  ReadPicture("/tmp/poster_time_banded.png", b, pb, error);
  long same = 0;
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) same += pa[i] == pb[i];
  std::printf("whole %.2f s, %d x %d tiles of %d x %d: %.2f s (%.3f x); %.3f %% of pixels equal\n",
              whole, plan.tilesAcross, plan.bands, tileWidth, bandRows, banded, banded / whole,
              100.0 * same / pa.size());
  SDL_Quit();
  return 0;
}
