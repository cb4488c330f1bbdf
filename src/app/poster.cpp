// Posters: the plan of a picture, and its bands rendered tile by tile into the PNG's rows.
#include "app/poster.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/colour_choice.h"
#include "app/exit_status.h"
#include "app/explorer.h"
#include "app/linear_light.h"
#include "app/png_io.h"
#include "app/render.h"
#include "app/tiles.h"

namespace {

// Splits a picture that is too large for one model and feeds it to the PNG writer a row at a time.
// PlanPicture chooses the tile and band sizes, and RenderBanded builds a Band from them.
// Band::Prepare must succeed before the writer's callback asks Band::Row for pixels. Row renders a
// band only when the requested row lies outside the one held, so one band of RGB and one tile
// surface serve the whole picture.
constexpr long long kOneModelSamples = 1LL << 24;
// SDL 1.2 keeps a surface's pitch in 16 bits: rows of 32-bit words of at most 16383 pixels.
constexpr long long kMaxSurfaceWidth = 16383;
constexpr long long kTileSamples = 1LL << 22;
constexpr long long kBandBytes = 1LL << 26;

// Division rounded up, for a >= 0 and b > 0: Ceil(10, 4) is 13 / 4 = 3.
long long Ceil(long long a, long long b) { return (a + b - 1) / b; }

// One band of the picture: its rows as 8-bit RGB, rendered tile by tile.
class Band {
 public:
  Band(const Settings& s, const PicturePlan& plan, int count, Watch& watch)
      : s_(s),
        whole_(Sampled(s)),
        plan_(plan),
        count_(count),
        watch_(watch),
        rgb_(static_cast<std::size_t>(s.winWidth) * 3 * plan.bandRows) {
    const int n = plan.samples;
    tiles_ = MakeTiles(whole_, plan.tileWidth * n, plan.bandRows * n);
    tile_ = MakeSurface(plan.tileWidth * n, plan.bandRows * n);
    if (tile_ == nullptr) throw std::bad_alloc();
  }
  ~Band() { SDL_FreeSurface(tile_); }
  Band(const Band&) = delete;
  Band& operator=(const Band&) = delete;

  // The bands of the whole picture, then the tiles' long work.
  bool Prepare() {
    int base = 0;
    // The base comes from the whole sampled picture, not from one tile, so that all tiles share
    // it; it is set before the tiles prepare.
    if (!BandBaseOf(whole_, count_, watch_, base)) return false;
    tiles_->SetBandBase(base);
    return tiles_->Prepare(count_, watch_);
  }

  // Row y of the picture; renders its band first when it is not the one held. False when a
  // quit request stopped it.
  bool Row(int y, unsigned char* rgb) {
    const int band = y / plan_.bandRows;
    // Rows asked for in ascending order render each band once; going back to an earlier band would
    // render it again.
    if (band != held_ && !Render(band)) return false;
    const std::size_t stride = static_cast<std::size_t>(s_.winWidth) * 3;
    const unsigned char* from = rgb_.data() + (y - band * plan_.bandRows) * stride;
    std::copy(from, from + stride, rgb);
    return true;
  }

 private:
  bool Render(int band) {
    const int n = plan_.samples;
    // The last band may be short: 3000 rows in bands of 262 leave 3000 - 11 * 262 = 118 for band
    // 11.
    const int rows = std::min(plan_.bandRows, s_.winHeight - band * plan_.bandRows);
    for (int tx = 0; tx < plan_.tilesAcross; ++tx) {
      if (watch_.QuitRequested()) return false;
      tiles_->Render(tx, band, count_, tile_);
      const int x0 = tx * plan_.tileWidth;
      const int cols = std::min(plan_.tileWidth, s_.winWidth - x0);
      std::vector<const std::uint32_t*> samples(static_cast<std::size_t>(n));
      for (int r = 0; r < rows; ++r) {
        // Picture row r is averaged from surface rows r * n to r * n + n - 1; pitch counts bytes,
        // hence the byte pointer.
        for (int j = 0; j < n; ++j)
          samples[j] = reinterpret_cast<const std::uint32_t*>(
              static_cast<const unsigned char*>(tile_->pixels) +
              static_cast<std::size_t>(r * n + j) * tile_->pitch);
        AverageBlocks(samples.data(), n, cols,
                      rgb_.data() + (static_cast<std::size_t>(r) * s_.winWidth + x0) * 3);
      }
      // Counted before Progress, which divides by tilesDone_.
      ++tilesDone_;
      Progress();
    }
    held_ = band;
    return true;
  }
  void Progress() {
    const long long all = static_cast<long long>(plan_.bands) * plan_.tilesAcross;
    const double took = nowSeconds() - start_;
    watch_.Show([=, count = count_, bands = plan_.bands, done = tilesDone_,
                 across = plan_.tilesAcross](double elapsed) {
      // Mean time per tile so far times the tiles left: 10 of 40 done in 5 s gives 15 s.
      const double left = took / done * (all - done);
      // After the very last tile done / across + 1 is one past the number of bands, hence the min.
      return Printed(
          "mandel: count %d, band %lld of %d, %d%% of pixels done, about %.0f s left, %.1f s",
          count, std::min<long long>(bands, done / across + 1), bands,
          static_cast<int>(100 * done / all), left, elapsed);
    });
  }

  // Settings and plan are held by reference, so both must outlive the Band.
  const Settings& s_;
  const Settings whole_;  // the picture in samples, as the tiles see it
  const PicturePlan& plan_;
  int count_;
  Watch& watch_;
  std::unique_ptr<Tiles> tiles_;
  SDL_Surface* tile_ = nullptr;
  std::vector<unsigned char> rgb_;
  // -1 matches no band, so the first Row call renders.
  int held_ = -1;
  long long tilesDone_ = 0;
  double start_ = nowSeconds();
};

}  // namespace

PicturePlan PlanPicture(int width, int height, int samples) {
  PicturePlan p;
  p.samples = samples;
  const long long ws = static_cast<long long>(width) * samples;
  const long long hs = static_cast<long long>(height) * samples;
  // One model needs all three limits met; the band and tile fields then stay 0 and must not be
  // used.
  if (ws <= kMaxSurfaceWidth && hs <= kMaxWindowSide && ws * hs <= kOneModelSamples) return p;
  p.banded = true;
  int across = 1;
  while (Ceil(width, across) * samples > kMaxSurfaceWidth) ++across;
  // For 20000 pixels at 2 samples, across stops at 3: tiles are 6667 pixels wide, 13334 samples,
  // and the last covers 6666.
  p.tileWidth = static_cast<int>(Ceil(width, across));
  p.tilesAcross = static_cast<int>(Ceil(width, p.tileWidth));
  // The tightest limit wins: 4000x3000 at 2 samples gives 4194 rows by band bytes but 262 by tile
  // samples, so 12 bands unless kMaxWindowSide is tighter.
  const long long rows =
      std::min({static_cast<long long>(height), kBandBytes / (4LL * width),
                kTileSamples / (static_cast<long long>(p.tileWidth) * samples * samples),
                static_cast<long long>(kMaxWindowSide / samples)});
  // A limit can divide down to 0; one row is the least, and keeps the next division valid.
  p.bandRows = static_cast<int>(std::max(1LL, rows));
  p.bands = static_cast<int>(Ceil(height, p.bandRows));
  return p;
}

int RenderBanded(const Settings& s, const PicturePlan& plan, int count, Watch& watch, FILE* err) {
  Band band(s, plan, count, watch);
  if (!band.Prepare()) return kExitInterrupted;
  PictureRows rows{s.winWidth, s.winHeight,
                   [&band](int y, unsigned char* rgb) { return band.Row(y, rgb); },
                   [&watch](const std::string& temp) { watch.Guard(temp); }};
  const ViewPlace place = StartPlace(s);
  std::string error;
  const bool written = WritePngRows(
      s.outFile, rows,
      {ViewCommandLine(place), count, s.startPalette, plan.samples, ColouringOf(s)}, error);
  watch.Guard("");
  if (written) return 0;
  // A quit request also ends the writing early, so it is told apart here from a real write
  // failure.
  if (watch.QuitRequested()) return kExitInterrupted;
  watch.Stop();
  std::fprintf(err, "mandel: %s\n", error.c_str());
  return kExitFailure;
}
