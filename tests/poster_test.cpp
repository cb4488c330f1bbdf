// Posters and supersampling: the plan that says when a picture needs bands, bands and tiles
// against one picture pixel for pixel, the average of -a against a direct computation, the
// rows of a banded picture written one by one, and -l of a poster.
#include "app/poster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/bookmark.h"
#include "app/clock.h"
#include "app/explorer.h"
#include "app/linear_light.h"
#include "app/png_io.h"
#include "app/render.h"
#include "app_views.h"
#include "scratch.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

using testutil::Picture;
using testutil::ReadBack;

using appviews::Shallow;

// Deep beside a small minibrot in the seahorse valley (counts about 700 to 1500).
Settings QuickDeep() {
  Settings s = appviews::QuickDeep();
  s.winWidth = 48;
  s.winHeight = 36;
  return s;
}

class PosterTest : public testutil::ScratchTest {
 protected:
  PosterTest() : ScratchTest("poster_test") {}
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_NE(testutil::DummySurface(8, 8), nullptr);
  }
  // The picture of s as one model renders it.
  Picture Whole(Settings s, const std::string& name) {
    s.outFile = Path(name);
    EXPECT_EQ(RenderToFile(s, err_), 0);
    return ReadBack(s.outFile);
  }
  // The picture of s in bands and tiles of the sizes given.
  Picture Banded(Settings s, int tileWidth, int bandRows, const std::string& name) {
    s.outFile = Path(name);
    PicturePlan plan;
    plan.samples = s.samples;
    plan.banded = true;
    plan.tileWidth = tileWidth;
    plan.bandRows = bandRows;
    plan.tilesAcross = (s.winWidth + tileWidth - 1) / tileWidth;
    plan.bands = (s.winHeight + bandRows - 1) / bandRows;
    Watch watch(err_, nowSeconds());
    EXPECT_EQ(RenderBanded(s, plan, static_cast<int>(s.renderCount), watch, err_), 0);
    return ReadBack(s.outFile);
  }
};

TEST(PlanPictureTest, OneModelWhileTheSamplesFitThenBandsAndTiles) {
  const struct {
    int width, height, samples;
    bool banded;
    int tileWidth, bandRows;
  } cases[] = {
      {640, 480, 1, false, 0, 0},
      {4096, 4096, 1, false, 0, 0},       // 2^24 samples: still one model
      {2048, 2048, 2, false, 0, 0},       // the same samples, four a pixel
      {16383, 1024, 1, false, 0, 0},      // an SDL surface's widest and 2^24
      {16384, 1024, 1, true, 8192, 512},  // one wider: two tiles
      {4097, 4096, 1, true, 4097, 1023},  // tiles of at most 2^22 samples
      {20000, 100, 1, true, 10000, 100},  // wider than a window: two tiles across
      {30000, 20000, 1, true, 15000, 279},
      {65536, 65536, 1, true, 13108, 256},
      {65536, 65536, 8, true, 1986, 32},
      {2100, 2100, 8, true, 1050, 62},  // 16800 samples across: two tiles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
                 std::to_string(c.samples));
    const PicturePlan p = PlanPicture(c.width, c.height, c.samples);
    EXPECT_EQ(p.banded, c.banded);
    if (!c.banded) continue;
    EXPECT_EQ(p.tileWidth, c.tileWidth);
    EXPECT_EQ(p.bandRows, c.bandRows);
    // Within the bounds whatever the size.
    EXPECT_LE(static_cast<long long>(p.tileWidth) * c.samples, kMaxWindowSide - 1);
    EXPECT_LE(static_cast<long long>(p.bandRows) * c.samples, kMaxWindowSide);
    EXPECT_LE(static_cast<long long>(p.tileWidth) * p.bandRows * c.samples * c.samples, 1 << 22);
    EXPECT_LE(4LL * c.width * p.bandRows, 1 << 26);
    EXPECT_GE(static_cast<long long>(p.tileWidth) * p.tilesAcross, c.width);
    EXPECT_GE(static_cast<long long>(p.bandRows) * p.bands, c.height);
  }
}

// The long double model's bands and tiles have the whole picture's coordinates: the same
// picture bit for bit, with tiles and bands that do not divide the picture, and with samples.
TEST_F(PosterTest, BandsAndTilesAreOnePicture) {
  const struct {
    int samples, tileWidth, bandRows;
  } cases[] = {{1, 16, 7}, {1, 40, 30}, {1, 7, 30}, {2, 16, 7}, {3, 13, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " " + std::to_string(c.tileWidth) + "x" +
                 std::to_string(c.bandRows));
    Settings s = Shallow();
    s.renderCount = 300;
    s.samples = c.samples;
    const Picture whole = Whole(s, "whole.png");
    const Picture banded = Banded(s, c.tileWidth, c.bandRows, "banded.png");
    EXPECT_EQ(banded.info.width, 40);
    EXPECT_EQ(banded.info.height, 30);
    EXPECT_EQ(banded.info.viewLine, whole.info.viewLine);
    EXPECT_EQ(banded.info.count, 300);
    EXPECT_EQ(banded.info.samples, c.samples);
    EXPECT_TRUE(banded.pixels == whole.pixels);
  }
}

// In a colouring, every tile's bands start where the whole picture's do, at its lowest
// count: the same picture as one model paints, bit for bit, though most tiles hold no pixel
// of that count.
TEST_F(PosterTest, TilesInAColouringShareTheBands) {
  for (colour::Colouring c : {colour::Colouring::kSmooth, colour::Colouring::kBoth}) {
    SCOPED_TRACE(colour::NameOf(c));
    Settings s = Shallow();
    s.renderCount = 300;
    s.colouring = c;
    const Picture whole = Whole(s, "whole.png");
    for (const auto& [tileWidth, bandRows] : {std::pair{16, 7}, std::pair{7, 30}}) {
      const Picture banded = Banded(s, tileWidth, bandRows, "banded.png");
      EXPECT_EQ(banded.info.colouring, colour::NameOf(c));
      EXPECT_EQ(banded.info.gradient, whole.info.gradient);
      EXPECT_TRUE(banded.pixels == whole.pixels) << tileWidth << "x" << bandRows;
    }
  }
}

// The deep model's tiles share one reference and differ from one picture only where a
// pixel's count is marginal, in the palettes and in a colouring.
TEST_F(PosterTest, DeepTilesAreOnePictureButForMarginalPixels) {
  for (colour::Colouring c : {colour::Colouring::kPalette, colour::Colouring::kBoth}) {
    SCOPED_TRACE(colour::NameOf(c));
    Settings s = QuickDeep();
    s.renderCount = 2048;
    s.colouring = c;
    ASSERT_EQ(MakeViewModel(s, true)->Kind(), ModelKind::Deep);
    const Picture whole = Whole(s, "whole.png");
    const Picture banded = Banded(s, 16, 12, "banded.png");
    long same = 0;
    for (std::size_t i = 0; i < whole.pixels.size(); ++i)
      same += whole.pixels[i] == banded.pixels[i];
    EXPECT_GE(same, static_cast<long>(whole.pixels.size() * 99 / 100));
  }
}

// -a N: each pixel the average of its N x N samples in linear light, against the sRGB
// formula computed directly on the picture of N times the size.
TEST_F(PosterTest, SamplesAverageInLinearLight) {
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    Settings s = Shallow();
    s.winWidth = 8;
    s.winHeight = 6;
    s.renderCount = 100;
    s.samples = n;
    const Picture averaged = Whole(s, "averaged.png");
    Settings big = s;
    big.samples = 1;
    big.winWidth = 8 * n;
    big.winHeight = 6 * n;
    const Picture samples = Whole(big, "samples.png");
    auto light = [](unsigned byte) {
      const double v = byte / 255.0;
      return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    auto srgb = [](double l) {
      const double v = l <= 0.0031308 ? 12.92 * l : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
      return static_cast<unsigned>(std::lround(255 * std::clamp(v, 0.0, 1.0)));
    };
    bool mixed = false;
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x)
        for (int shift : {16, 8, 0}) {
          double sum = 0;
          unsigned first = 256;
          for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
              const unsigned b = (samples.pixels[(y * n + j) * 8 * n + x * n + i] >> shift) & 0xFF;
              sum += light(b);
              mixed = mixed || (first != 256 && b != first);
              first = b;
            }
          EXPECT_EQ((averaged.pixels[y * 8 + x] >> shift) & 0xFF, srgb(sum / (n * n)))
              << x << "," << y;
        }
    EXPECT_TRUE(mixed) << "no block with different samples";
  }
  for (int b = 0; b < 256; ++b) EXPECT_EQ(EncodeSrgb(DecodeSrgb(b)), b);
}

// The encoding turns from b to b + 1 exactly at the light of (b + 0.5) / 255, near black
// as well, where two thresholds share a cell of the encoder's start table.
TEST(LinearLightTest, EncodingTurnsAtEveryThreshold) {
  for (int b = 0; b < 255; ++b) {
    const double v = (b + 0.5) / 255;
    const double t = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    EXPECT_EQ(EncodeSrgb(std::nextafter(t, 0.0)), b) << b;
    EXPECT_EQ(EncodeSrgb(t), b + 1) << b;
  }
  EXPECT_EQ(EncodeSrgb(-1), 0);
  EXPECT_EQ(EncodeSrgb(2), 255);
  EXPECT_EQ(EncodeSrgb(std::nan("")), 0);
}

// -l of a picture written in bands gives the same file again, its samples included.
TEST_F(PosterTest, BookmarkOfABandedPicture) {
  Settings s = Shallow();
  s.renderCount = 300;
  s.samples = 2;
  s.startPalette = 3;
  Banded(s, 16, 7, "poster.png");
  Settings again;
  again.loadFile = Path("poster.png");
  again.outFile = Path("again.png");
  ASSERT_TRUE(LoadPicture(again, err_));
  EXPECT_EQ(again.samples, 2);
  EXPECT_EQ(again.startPalette, 3);
  ASSERT_EQ(RenderToFile(again, err_), 0);
  std::ifstream a(Path("poster.png"), std::ios::binary), b(Path("again.png"), std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(a), {}) ==
              std::string(std::istreambuf_iterator<char>(b), {}));
}

}  // namespace
