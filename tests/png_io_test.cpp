// Pictures on disk: what is written reads back bit for bit, a bad file gets an error that
// names it, and a failed write leaves the directory as it was.
#include "app/png_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A scratch directory of its own per test, removed afterwards.
class PngIoTest : public ::testing::Test {
 protected:
  // mkdtemp overwrites the six X in place, so the template has to be a writable array and not a
  // pointer to a literal. If it fails, the fatal assertion ends the setup and the test body does
  // not run.
  void SetUp() override {
    char name[] = "/tmp/png_io_test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir_ = name;
  }
  // The error_code overloads keep a failed cleanup from throwing out of the teardown.
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, ignored);
    fs::remove_all(dir_, ignored);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Names directly inside the scratch directory, without descending into subdirectories. Comparing
  // this set with an expected one exposes a leftover temporary file, whatever order the directory
  // is read in.
  std::set<std::string> Listing() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.insert(entry.path().filename().string());
    return names;
  }
  fs::path dir_;
};

// Words with every bit pattern likely, the top byte included (it is dropped on disk).
std::vector<Uint32> NoisyWords(int width, int height, unsigned seed) {
  // mt19937 gives the same sequence for the same seed on every platform, so a failure can be
  // repeated.
  std::mt19937 random(seed);
  std::vector<Uint32> words(static_cast<std::size_t>(width) * height);
  for (Uint32& w : words) w = static_cast<Uint32>(random());
  return words;
}

// A surface over words laid out with `padding` spare words per row, so that the writer
// must follow the pitch rather than the width.
struct WordSurface {
  // The spare words keep the filler value, so a writer that steps by width picks it up. With width
  // 5 and padding 3, row 1 starts at word 8; stepping by width would read word 5, which is filler.
  WordSurface(int width, int height, const std::vector<Uint32>& words, int padding)
      : storage(static_cast<std::size_t>(width + padding) * height, 0xDEADBEEFu) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        storage[static_cast<std::size_t>(y) * (width + padding) + x] = words[y * width + x];
    // The surface borrows the vector's memory without copying it, so storage must not be resized
    // while the surface lives. The pitch is in bytes, four per word, and the alpha mask of 0
    // leaves the top byte without meaning.
    surface = SDL_CreateRGBSurfaceFrom(storage.data(), width, height, 32, (width + padding) * 4,
                                       0xFF0000, 0xFF00, 0xFF, 0);
  }
  // SDL does not free pixels handed to it by the caller; the vector releases them after this body
  // has run.
  ~WordSurface() { SDL_FreeSurface(surface); }
  std::vector<Uint32> storage;
  SDL_Surface* surface;
};

// One row of the round trip table. The name becomes part of the test's name, so it must be unique
// and hold only letters, digits and underscores.
struct RoundTrip {
  const char* name;
  int width;
  int height;
  int padding;
  std::string viewLine;
  int count;
  int palette;
};

// The rows cover the edges: a single pixel, counts from 0 to the largest 32-bit int, and a view
// line of over 40000 characters. Exponents such as 1e-4000 lie far below the range of a double, so
// the line survives only if it is carried as text.
const RoundTrip kRoundTrips[] = {
    {"one_pixel", 1, 1, 0, "mandel -r -0.5 -i 0 -z 1", 0, 0},
    {"odd_sizes_padded_rows", 5, 3, 3, "mandel -r 0.25 -i -0.5 -z 0.001", 1, 4},
    {"wide", 97, 2, 1, "mandel -r 1e-300 -i 2 -z 1e-4000", 1 << 30, 2},
    {"long_view_line", 40, 30, 0,
     "mandel -r -0." + std::string(20000, '3') + " -i 0." + std::string(20000, '9') + " -z 1e-4900",
     2147483647, 1},
};

// Joins the scratch directory to the table's parameter, so each row runs in a directory of its
// own.
class PngRoundTripTest : public PngIoTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(PngRoundTripTest, PixelsAndTextReadBack) {
  const RoundTrip& c = GetParam();
  const std::vector<Uint32> words = NoisyWords(c.width, c.height, 17);
  WordSurface source(c.width, c.height, words, c.padding);
  ASSERT_NE(source.surface, nullptr);
  const std::string path = Path("picture.png");
  std::string error;
  ASSERT_TRUE(WritePng(path, source.surface, c.viewLine, c.count, c.palette, error)) << error;
  // Exactly one name: the write left no temporary file beside the picture.
  EXPECT_EQ(Listing(), std::set<std::string>{"picture.png"});

  PictureInfo info;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(ReadPicture(path, info, pixels, error)) << error;
  EXPECT_EQ(info.width, c.width);
  EXPECT_EQ(info.height, c.height);
  // Fatal on a mismatch, because the loop below indexes both vectors by the same i.
  ASSERT_EQ(pixels.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i)
    ASSERT_EQ(pixels[i], words[i] & 0xFFFFFFu) << "pixel " << i;

  // A fresh object, so that nothing filled in by the pixel read above can satisfy the checks on
  // the text.
  PictureInfo only;
  ASSERT_TRUE(ReadPictureInfo(path, only, error)) << error;
  EXPECT_EQ(only.viewLine, c.viewLine);
  EXPECT_EQ(only.count, c.count);
  EXPECT_EQ(only.palette, c.palette);
  EXPECT_EQ(only.width, c.width);
  EXPECT_EQ(only.height, c.height);
}

INSTANTIATE_TEST_SUITE_P(Table, PngRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(PngIoTest, WritingOverAPictureReplacesIt) {
  const std::string path = Path("same.png");
  std::string error;
  WordSurface first(4, 4, NoisyWords(4, 4, 1), 0);
  WordSurface second(6, 2, NoisyWords(6, 2, 2), 0);
  ASSERT_TRUE(WritePng(path, first.surface, "mandel -z 1", 5, 0, error)) << error;
  ASSERT_TRUE(WritePng(path, second.surface, "mandel -z 2", 6, 1, error)) << error;
  PictureInfo info;
  ASSERT_TRUE(ReadPictureInfo(path, info, error)) << error;
  EXPECT_EQ(info.viewLine, "mandel -z 2");
  EXPECT_EQ(info.width, 6);
  EXPECT_EQ(Listing(), std::set<std::string>{"same.png"});
}

// A PNG that some other program wrote: pixels, but no view.
void WritePlainPng(const std::string& path) {
  // libpng's simplified interface wants the structure zeroed and its version set before use.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  // Eighteen different bytes, 3 x 2 pixels of three, so that swapped channels or misplaced rows
  // would show.
  const unsigned char rgb[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb, 0, nullptr));
}

TEST_F(PngIoTest, BadFilesNameTheFileAndWhy) {
  WritePlainPng(Path("plain.png"));
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // read.
  std::ofstream(Path("text.png")) << "not a picture at all\n";
  std::ofstream(Path("empty.png"));
  // A picture of ours cut short inside its header.
  WordSurface source(8, 8, NoisyWords(8, 8, 3), 0);
  std::string error;
  ASSERT_TRUE(WritePng(Path("whole.png"), source.surface, "mandel -z 1", 1, 0, error));
  fs::copy_file(Path("whole.png"), Path("cut.png"));
  // Twenty bytes hold the 8-byte signature, the 8 bytes of the header chunk's length and type, and
  // only the width from its data. The file therefore passes as a PNG by its signature and fails
  // later than text.png does.
  fs::resize_file(Path("cut.png"), 20);

  const struct {
    std::string name;
    std::string reason;
  } cases[] = {
      {"missing.png", "No such file or directory"},
      {"plain.png", "not a picture saved by mandel"},
      {"text.png", "not a PNG picture"},
      {"empty.png", "not a PNG picture"},
      {"cut.png", "not a readable PNG picture"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PictureInfo info;
    error.clear();
    EXPECT_FALSE(ReadPictureInfo(Path(c.name), info, error));
    // Searching backwards from position 0 can match only at the start, so this tests that the
    // message begins with the path.
    EXPECT_EQ(error.rfind(Path(c.name) + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
  }
  // Pixels of any PNG read, the view only of ours.
  PictureInfo info;
  std::vector<std::uint32_t> pixels;
  ASSERT_TRUE(ReadPicture(Path("plain.png"), info, pixels, error)) << error;
  EXPECT_EQ(info.viewLine, "");
  // The first byte of a pixel lands in the high place: 1, 2, 3 become 0x010203.
  EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F,
                                                0x101112}));
  EXPECT_FALSE(ReadPicture(Path("text.png"), info, pixels, error));
}

// Each unwritable target fails with its reason, in CanWritePng as in WritePng, and leaves
// the directory as it was.
TEST_F(PngIoTest, UnwritableTargetsLeaveNothingBehind) {
  fs::create_directory(Path("sub"));
  std::ofstream(Path("file")) << "x";
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {Path("no-such-dir/p.png"), "No such file or directory"},
      {Path("sub"), "Is a directory"},
      {Path("file/p.png"), "Not a directory"},
  };
  WordSurface source(4, 3, NoisyWords(4, 3, 4), 0);
  // Taken after the fixtures exist, so that they count as part of the untouched state.
  const std::set<std::string> before = Listing();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    EXPECT_FALSE(CanWritePng(c.path, error));
    EXPECT_EQ(error, c.path + ": " + c.reason);
    error.clear();
    EXPECT_FALSE(WritePng(c.path, source.surface, "mandel -z 1", 1, 0, error));
    EXPECT_EQ(error, c.path + ": " + c.reason);
    EXPECT_EQ(Listing(), before);
    // Listing does not look inside sub, where a temporary file could also have been left.
    EXPECT_TRUE(fs::is_empty(Path("sub")));
  }
  std::string error;
  EXPECT_TRUE(CanWritePng(Path("fine.png"), error)) << error;
  // A successful check must not create the target either.
  EXPECT_EQ(Listing(), before);
}

TEST_F(PngIoTest, ReadOnlyDirectory) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  fs::create_directory(Path("ro"));
  // Without write permission the directory can still be entered and listed, but no entry can be
  // created in it.
  fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
  WordSurface source(4, 3, NoisyWords(4, 3, 5), 0);
  std::string error;
  EXPECT_FALSE(CanWritePng(Path("ro/p.png"), error));
  EXPECT_FALSE(WritePng(Path("ro/p.png"), source.surface, "mandel -z 1", 1, 0, error));
  EXPECT_EQ(error, Path("ro/p.png") + ": Permission denied");
  // Write access comes back so that the teardown can delete anything left inside.
  fs::permissions(Path("ro"), fs::perms::owner_all);
  EXPECT_TRUE(fs::is_empty(Path("ro")));
}

// A write that fails half-way (the file size limit here; a full disk alike) removes its
// temporary file and leaves an older picture of the same name whole.
TEST_F(PngIoTest, FailureHalfWayKeepsTheOldPicture) {
  const std::string path = Path("kept.png");
  WordSurface small(4, 4, NoisyWords(4, 4, 6), 0);
  std::string error;
  ASSERT_TRUE(WritePng(path, small.surface, "mandel -z 1", 9, 3, error)) << error;
  const auto oldSize = fs::file_size(path);

  // Noise does not compress: 200 x 200 pixels need far more than the limit.
  WordSurface large(200, 200, NoisyWords(200, 200, 7), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. When it is ignored, the write past the limit fails with
  // EFBIG, whose text is the "File too large" expected below.
  const auto savedSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // Only the soft limit is lowered, since an unprivileged process cannot raise a hard limit again.
  // The noise is 200 x 200 x 3 = 120000 bytes, far above 4096.
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  // The result is kept and checked later: a fatal assertion here would return with the limit and
  // the ignored signal still in force for the whole process.
  const bool written = WritePng(path, large.surface, "mandel -z 2", 10, 1, error);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, savedSignal);

  EXPECT_FALSE(written);
  EXPECT_EQ(error, path + ": File too large");
  EXPECT_EQ(Listing(), std::set<std::string>{"kept.png"});
  EXPECT_EQ(fs::file_size(path), oldSize);
  PictureInfo info;
  ASSERT_TRUE(ReadPictureInfo(path, info, error)) << error;
  // 9 and 3 belong to the first picture; the failed write carried 10 and 1.
  EXPECT_EQ(info.count, 9);
  EXPECT_EQ(info.palette, 3);
}

TEST_F(PngIoTest, PictureGetsTheUsualModeUnderTheUmask) {
  // The umask belongs to the whole process, so the old one is put back after the write.
  const mode_t old = umask(022);
  WordSurface source(2, 2, NoisyWords(2, 2, 8), 0);
  std::string error;
  ASSERT_TRUE(WritePng(Path("m.png"), source.surface, "mandel -z 1", 1, 0, error)) << error;
  umask(old);
  struct stat st {};
  ASSERT_EQ(stat(Path("m.png").c_str(), &st), 0);
  // 0666 without the bits of 022 is 0644. The mask 0777 drops the file type bits from st_mode. A
  // temporary file of mode 0600 moved into place unchanged would fail here.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

}  // namespace
