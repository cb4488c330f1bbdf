// Zoom movies: the frame scales of the plan, the blend between two keyframes, and whole
// movies made through stand-ins for ffmpeg (shell scripts) that keep the raw frames, so that
// frames can be checked byte for byte: first and last against -o, a resumed movie against an
// uninterrupted one, a missing encoder and one that stops early; and -l of a keyframe.
#include "app/movie.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
#include "app/frame_blend.h"
#include "app/movie_plan.h"
#include "app/png_io.h"
#include "app/render.h"
#include "scratch.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

TEST(MoviePlanTest, ScalesHalveFromTheViewToTwoAndFramesZoomExponentially) {
  const struct {
    long double view;
    double seconds;
    int keyframes, perHalving, frames;
  } cases[] = {
      {0.25L, 0, 4, 30, 91},       // 0.25, 0.5, 1, 2: three halvings of 30 frames
      {0.3L, 0, 4, 30, 83},        // 0.3 ... 1.2, then 2: the last step 0.74 of a halving
      {1e-30L, 0, 102, 30, 3021},  // one second per halving
      {1e-30L, 10, 102, 3, 303},   // -t 10: 300 frames or so
      {1.9L, 0, 2, 30, 3},         // less than a tenth of a halving: still one frame
      {1e-4000L, 0, 13290, 30, 398662},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<double>(c.view));
    const MoviePlan p = PlanMovie(c.view, c.seconds);
    ASSERT_EQ(p.Keyframes(), c.keyframes);
    EXPECT_EQ(p.framesPerHalving, c.perHalving);
    EXPECT_EQ(p.Frames(), c.frames);
    EXPECT_EQ(p.scales.front(), c.view);
    EXPECT_EQ(p.scales.back(), 2.0L);
    for (int k = 0; k + 2 < p.Keyframes(); ++k) EXPECT_EQ(p.scales[k + 1], 2 * p.scales[k]);
    // Each keyframe shows exactly at its frame; the first frame is the top, the last the view.
    EXPECT_EQ(p.firstFrame.back(), 0);
    for (int k = 0; k < p.Keyframes(); ++k) EXPECT_EQ(p.ScaleAt(p.firstFrame[k]), p.scales[k]);
    EXPECT_EQ(p.ScaleAt(0), 2.0L);
    EXPECT_EQ(p.ScaleAt(p.Frames() - 1), c.view);
    if (p.Frames() > 5000) continue;
    // Monotone, and by one same factor from frame to frame within each halving.
    for (int j = 1; j < p.Frames(); ++j) {
      ASSERT_LT(p.ScaleAt(j), p.ScaleAt(j - 1)) << j;
      const MovieFrame f = p.At(j);
      if (f.inner + 2 >= p.Keyframes() || p.At(j - 1).inner != f.inner) continue;
      EXPECT_NEAR(static_cast<double>(std::log2(p.ScaleAt(j - 1) / p.ScaleAt(j))),
                  1.0 / p.framesPerHalving, 1e-9)
          << j;
    }
  }
}

Keyframe Uniform(int w, int h, std::uint32_t word) {
  return MakeKeyframe(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, word));
}

Keyframe Patterned(int w, int h, unsigned seed) {
  std::vector<std::uint32_t> pixels;
  for (int i = 0; i < w * h; ++i) pixels.push_back(((i * 2654435761u + seed) >> 8) & 0xFFFFFFu);
  return MakeKeyframe(w, h, std::move(pixels));
}

std::vector<unsigned char> Rgb(const Keyframe& k) {
  std::vector<unsigned char> rgb;
  for (std::uint32_t p : k.pixels)
    rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                           static_cast<unsigned char>(p)});
  return rgb;
}

TEST(BlendFrameTest, KeyframesExactAtTheirFramesAndLightKept) {
  const Keyframe inner = Patterned(16, 12, 1), outer = Patterned(16, 12, 2);
  std::vector<unsigned char> rgb;
  for (double ratio : {2.0, 1.37}) {
    BlendFrame(inner, outer, ratio, 0, rgb);
    EXPECT_TRUE(rgb == Rgb(outer));
    BlendFrame(inner, outer, ratio, 1, rgb);
    EXPECT_TRUE(rgb == Rgb(inner));
  }
  // Keyframes of one colour each: every frame is of one colour, moving monotonically from
  // the outer's to the inner's, so that no frame jumps in brightness.
  const Keyframe dark = Uniform(16, 12, 0x202020), light = Uniform(16, 12, 0xC0C0C0);
  int before = 0x20;
  for (int i = 0; i <= 20; ++i) {
    BlendFrame(light, dark, 2, i / 20.0, rgb);
    // The middle pixel: the inner keyframe fades in from the centre out.
    const int middle = rgb[(6 * 16 + 8) * 3];
    EXPECT_GE(middle, before) << i;
    before = middle;
    for (unsigned char b : rgb) {
      EXPECT_GE(b, 0x20);
      EXPECT_LE(b, 0xC0);
    }
  }
  EXPECT_EQ(before, 0xC0);
}

std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class MovieTest : public testutil::ScratchTest {
 protected:
  MovieTest() : ScratchTest("movie_test") {}
  void SetUp() override {
    ScratchTest::SetUp();
    ASSERT_NE(testutil::DummySurface(8, 8), nullptr);
    // Keeps the raw frames in the file it is told to write (the last argument, after file:).
    Script("keep", "for last; do :; done\ncat > \"${last#file:}\"\n");
    Script("early", "head -c 100 >/dev/null\nexit 3\n");
  }
  void Script(const std::string& name, const std::string& body) {
    std::ofstream(Path(name)) << "#!/bin/sh\n" << body;
    chmod(Path(name).c_str(), 0755);
  }
  std::string Messages() {
    const std::string text = testutil::Contents(err_);
    std::fclose(err_);
    err_ = std::tmpfile();
    return text;
  }
  int Movie(const Settings& s, const std::string& program) {
    Watch watch(err_, nowSeconds());
    return RenderMovie(s, watch, err_, program);
  }
  // A zoom from scale 2 into a shallow view, small enough to be quick: 8 keyframes.
  Settings Zoom() const {
    Settings s;
    s.winWidth = 32;
    s.winHeight = 24;
    s.startRe = -0.75L;
    s.startReText = "-0.75";
    // As the command line gives them: atof's doubles.
    s.startIm = -static_cast<long double>(0.1);
    s.startImText = "0.1";
    s.viewScale = static_cast<long double>(0.02);
    s.movieSeconds = 1;
    s.outFile = Path("zoom.mp4");
    return s;
  }
  // The -o picture of s at a scale and count, as 8-bit RGB.
  std::vector<unsigned char> Picture(Settings s, long double scale, int count) {
    s.outFile = Path("picture.png");
    s.viewScale = scale;
    s.renderCount = count;
    s.movieSeconds = 0;
    EXPECT_EQ(RenderToFile(s, err_), 0);
    PictureInfo info;
    std::vector<std::uint32_t> words;
    std::string error;
    EXPECT_TRUE(ReadPicture(s.outFile, info, words, error)) << error;
    return Rgb(MakeKeyframe(info.width, info.height, words));
  }
};

TEST_F(MovieTest, FirstAndLastFramesAreThePicturesOfTheirScales) {
  const Settings s = Zoom();
  ASSERT_EQ(Movie(s, Path("keep")), 0) << Messages();
  const MoviePlan plan = PlanMovie(s.viewScale, 1);
  const std::string raw = Bytes(s.outFile);
  const std::size_t frame = 32 * 24 * 3;
  ASSERT_EQ(raw.size(), frame * plan.Frames());
  PictureInfo view;
  std::string error;
  ASSERT_TRUE(ReadPictureInfo(KeyframePath(s.outFile, 0), view, error)) << error;
  // The view's count, found by -o's rule, serves every keyframe.
  Settings plain = s;
  plain.outFile = Path("view.png");
  plain.movieSeconds = 0;
  ASSERT_EQ(RenderToFile(plain, err_), 0);
  EXPECT_EQ(Bytes(plain.outFile), Bytes(KeyframePath(s.outFile, 0)));
  const auto first = Picture(s, 2, static_cast<int>(view.count));
  const auto last = Picture(s, s.viewScale, static_cast<int>(view.count));
  EXPECT_TRUE(raw.compare(0, frame, std::string(first.begin(), first.end())) == 0);
  EXPECT_TRUE(raw.compare(raw.size() - frame, frame, std::string(last.begin(), last.end())) == 0);
  // Nothing else beside the movie and its keyframes.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), {}), 6);  // scripts, pngs, folder
}

TEST_F(MovieTest, AStoppedMovieResumesWithTheKeyframesItKept) {
  const Settings s = Zoom();
  ASSERT_EQ(Movie(s, Path("keep")), 0) << Messages();
  const std::string whole = Bytes(s.outFile);
  const MoviePlan plan = PlanMovie(s.viewScale, 1);
  // As a stop leaves it: the deeper keyframes made, the rest and the movie not.
  fs::remove(s.outFile);
  std::vector<fs::file_time_type> kept;
  for (int k = 0; k < plan.Keyframes(); ++k) {
    if (k >= 3)
      fs::remove(KeyframePath(s.outFile, k));
    else
      kept.push_back(fs::last_write_time(KeyframePath(s.outFile, k)));
  }
  // A keyframe of another scale is not taken for this one's.
  fs::copy_file(KeyframePath(s.outFile, 1), KeyframePath(s.outFile, 2),
                fs::copy_options::overwrite_existing);
  kept[2] = fs::last_write_time(KeyframePath(s.outFile, 2));
  ASSERT_EQ(Movie(s, Path("keep")), 0) << Messages();
  EXPECT_TRUE(Bytes(s.outFile) == whole);
  EXPECT_EQ(fs::last_write_time(KeyframePath(s.outFile, 0)), kept[0]);
  EXPECT_EQ(fs::last_write_time(KeyframePath(s.outFile, 1)), kept[1]);
  EXPECT_NE(fs::last_write_time(KeyframePath(s.outFile, 2)), kept[2]);
}

TEST_F(MovieTest, AMissingEncoderIsFoundBeforeAnyWork) {
  const Settings s = Zoom();
  EXPECT_EQ(Movie(s, Path("no-such-encoder")), 1);
  EXPECT_EQ(Messages(), "mandel: " + s.outFile +
                            ": making a movie needs the ffmpeg program, which is not installed "
                            "(Debian package ffmpeg)\n");
  EXPECT_FALSE(fs::exists(KeyframeFolder(s.outFile)));
}

TEST_F(MovieTest, AnEncoderThatStopsEarlyLeavesNoMovie) {
  const Settings s = Zoom();
  EXPECT_EQ(Movie(s, Path("early")), 1);
  const std::string text = Messages();
  EXPECT_NE(text.find("mandel: " + s.outFile + ": ffmpeg stopped with exit status 3\n"),
            std::string::npos)
      << text;
  EXPECT_FALSE(fs::exists(s.outFile));
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().string().find("zoom.mp4."), std::string::npos) << entry.path();
  // The keyframes stay for the next try.
  EXPECT_TRUE(fs::exists(KeyframePath(s.outFile, 0)));
}

TEST_F(MovieTest, ViewsAMovieCannotHaveAreRefusedFirst) {
  const struct {
    int width, height;
    long double scale;
    std::string why;
  } cases[] = {
      {33, 24, 0.02L, "a movie needs an even width and height, not 33x24"},
      {32, 24, 2.0L, "a movie zooms in from scale 2: -z must be below 2, not 2"},
  };
  for (const auto& c : cases) {
    Settings s = Zoom();
    s.winWidth = c.width;
    s.winHeight = c.height;
    s.viewScale = c.scale;
    EXPECT_EQ(Movie(s, Path("keep")), 1);
    EXPECT_EQ(Messages(), "mandel: " + s.outFile + ": " + c.why + "\n");
    EXPECT_FALSE(fs::exists(KeyframeFolder(s.outFile)));
  }
}

// A keyframe is a picture like any other: -l of it renders it again, byte for byte.
TEST_F(MovieTest, BookmarkOfAKeyframe) {
  const Settings s = Zoom();
  ASSERT_EQ(Movie(s, Path("keep")), 0) << Messages();
  for (int k : {0, 3, 7}) {
    SCOPED_TRACE(k);
    Settings again;
    again.loadFile = KeyframePath(s.outFile, k);
    again.outFile = Path("again.png");
    ASSERT_TRUE(LoadPicture(again, err_));
    ASSERT_EQ(RenderToFile(again, err_), 0);
    EXPECT_TRUE(Bytes(again.outFile) == Bytes(again.loadFile));
  }
}

}  // namespace
