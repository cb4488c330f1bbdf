// Offline rendering and bookmarks: the written picture is the model's own painting of the
// view at the count chosen, the stopping rule is checked against a bare long double model,
// and a picture opened with -l renders the same picture again.
#include "app/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/bookmark.h"
#include "app/colour_choice.h"
#include "app/count_sample.h"
#include "app/explorer.h"
#include "app/png_io.h"
#include "colour/ggr.h"
#include "model/mandel_model.h"
#include "app_views.h"
#include "scratch.h"
#include "test_util.h"

namespace {

namespace fs = std::filesystem;

using testutil::Contents;
using testutil::Picture;
using testutil::ReadBack;

// The painting of a view at a count, as the window would show it: a fresh model of the
// settings, one Jump and one Draw; words as a PNG keeps them.
std::vector<std::uint32_t> Painted(const Settings& s, int count) {
  SDL_Surface* surface = testutil::DummySurface(s.winWidth, s.winHeight);
  EXPECT_NE(surface, nullptr);
  std::unique_ptr<ViewModel> model = MakeViewModel(s, true);
  model->Jump(count);
  model->Draw(surface);
  std::vector<std::uint32_t> words;
  for (int y = 0; y < s.winHeight; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(static_cast<unsigned char*>(surface->pixels) +
                                                      y * surface->pitch);
    for (int x = 0; x < s.winWidth; ++x) words.push_back(row[x] & 0xFFFFFFu);
  }
  return words;
}

// Active pixels of a bare long double model after Jump(count) and a painting (which marks
// the pixels whose last iterate lies outside as escaped).
long long OracleActive(const Settings& s, int count) {
  const View v = InitialView(s);
  MandelModel<long double> model(s.winWidth, s.winHeight, v.centerRe, v.centerIm, v.spanRe,
                                 v.spanIm);
  model.Jump(count);
  SDL_Surface* surface = testutil::DummySurface(s.winWidth, s.winHeight);
  model.Draw(surface);
  long long n = 0;
  for (int i = 0; i < s.winWidth * s.winHeight; ++i) n += model.active[i] != 0;
  return n;
}

class RenderTest : public testutil::ScratchTest {
 protected:
  RenderTest() : ScratchTest("render_test") {}
  void SetUp() override {
    ScratchTest::SetUp();
    // Video up under the dummy driver, as the painting needs; RenderToFile then leaves it.
    ASSERT_NE(testutil::DummySurface(8, 8), nullptr);
  }
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    return names;
  }
  // Renders s to `name` in the scratch directory; expects status 0 and no message but
  // progress lines (a slow machine, or a sanitizer's build, may take more than a second).
  Picture Render(Settings s, const std::string& name) {
    s.outFile = Path(name);
    const long before = std::ftell(err_);
    EXPECT_EQ(RenderToFile(s, err_), 0) << Contents(err_);
    // The progress line is redrawn after a carriage return and ended by a newline: any
    // line of its own is a message.
    std::istringstream said(Contents(err_).substr(static_cast<std::size_t>(before)));
    for (std::string line; std::getline(said, line);)
      EXPECT_TRUE(line.empty() || line.front() == '\r') << "a message: " << line;
    return ReadBack(s.outFile);
  }
};

using appviews::Deep;
using appviews::QuickDeep;
using appviews::Shallow;

// The picture has detail: many distinct colours, and not one of them everywhere.
void ExpectDetail(const std::vector<std::uint32_t>& pixels) {
  std::vector<std::uint32_t> sorted = pixels;
  std::sort(sorted.begin(), sorted.end());
  const auto distinct = std::unique(sorted.begin(), sorted.end()) - sorted.begin();
  EXPECT_GT(distinct, static_cast<long>(pixels.size() / 4));
}

struct AskedCase {
  const char* name;
  Settings settings;
  long renderCount;
  int startPalette;
  ModelKind kind;
};

const AskedCase kAsked[] = {
    {"shallow", Shallow(), 300, 0, ModelKind::LongDouble},
    {"shallow_odd_count_palette", Shallow(), 1001, 3, ModelKind::LongDouble},
    {"deep", Deep(), 20000, 1, ModelKind::Deep},
};

void PrintTo(const AskedCase& row, std::ostream* os) { *os << row.name; }

class RenderAskedTest : public RenderTest, public ::testing::WithParamInterface<AskedCase> {};

// -n: a PNG of the asked size, the model's own painting at that count, and the view.
TEST_P(RenderAskedTest, PictureIsTheModelsPainting) {
  Settings s = GetParam().settings;
  s.renderCount = GetParam().renderCount;
  s.startPalette = GetParam().startPalette;
  ASSERT_EQ(MakeViewModel(s, true)->Kind(), GetParam().kind);
  const Picture p = Render(s, "asked.png");
  EXPECT_EQ(p.info.width, s.winWidth);
  EXPECT_EQ(p.info.height, s.winHeight);
  EXPECT_EQ(p.info.count, s.renderCount);
  EXPECT_EQ(p.info.palette, s.startPalette);
  // The centre as given, every digit of it, and the model's scale.
  EXPECT_EQ(p.info.viewLine,
            ViewCommandLine({s.startReText, s.startImText, MakeViewModel(s, true)->Place().scale}));
  EXPECT_TRUE(p.pixels == Painted(s, static_cast<int>(s.renderCount)));
  ExpectDetail(p.pixels);
  EXPECT_EQ(Listing(), std::vector<std::string>{"asked.png"});
}

INSTANTIATE_TEST_SUITE_P(Table, RenderAskedTest, ::testing::ValuesIn(kAsked),
                         [](const auto& row) { return std::string(row.param.name); });

// The count painting finds is the bare model's count of active pixels.
TEST_F(RenderTest, CountingByPaintingMatchesTheModel) {
  Settings s = Shallow();
  s.winWidth = 13;
  s.winHeight = 7;
  SDL_Surface* a = SDL_CreateRGBSurface(SDL_SWSURFACE, 13, 7, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_Surface* b = SDL_CreateRGBSurface(SDL_SWSURFACE, 13, 7, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  for (int count : {0, 1, 3, 20, 100, 5000}) {
    SCOPED_TRACE(count);
    std::unique_ptr<ViewModel> model = MakeViewModel(s, true);
    model->Jump(count);
    EXPECT_EQ(CountActivePixels(*model, a, b), OracleActive(s, count));
    // Counting again changes nothing.
    EXPECT_EQ(CountActivePixels(*model, a, b), OracleActive(s, count));
  }
  // The deep model paints with the same rule; its own flags are the oracle.
  const Settings d = Deep();
  const View v = InitialView(d);
  SDL_Surface* da =
      SDL_CreateRGBSurface(SDL_SWSURFACE, d.winWidth, d.winHeight, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  SDL_Surface* db =
      SDL_CreateRGBSurface(SDL_SWSURFACE, d.winWidth, d.winHeight, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  for (int count : {0, 2000, 5000, 8000, 20000}) {
    SCOPED_TRACE(count);
    DeepView deep(std::make_unique<DeepModel>(d.winWidth, d.winHeight, d.startReText,
                                              "-" + d.startImText, v.spanRe, v.spanIm));
    deep.Jump(count);
    const long long counted = CountActivePixels(deep, da, db);
    long long active = 0;
    for (int i = 0; i < d.winWidth * d.winHeight; ++i) active += deep.Bare().active[i] != 0;
    EXPECT_EQ(counted, active);
    // All active at first; many escaped by the end, so both kinds are counted.
    if (count == 0) {
      EXPECT_EQ(active, d.winWidth * d.winHeight);
    }
    if (count == 20000) {
      EXPECT_LT(active, d.winWidth * d.winHeight / 2);
    }
  }
  SDL_FreeSurface(da);
  SDL_FreeSurface(db);
  SDL_FreeSurface(a);
  SDL_FreeSurface(b);
}

// Without -n: the first doubling from 256 in which no pixel escaped, once one has.
TEST_F(RenderTest, StopsAtTheFirstDoublingWithoutEscapes) {
  const struct {
    const char* name;
    Settings settings;
  } views[] = {{"shallow", Shallow()}, {"default_view_small", [] {
                                          Settings s;
                                          s.winWidth = 32;
                                          s.winHeight = 24;
                                          return s;
                                        }()}};
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    const Settings& s = view.settings;
    const Picture p = Render(s, std::string(view.name) + ".png");
    const long long pixels = static_cast<long long>(s.winWidth) * s.winHeight;
    long long before = -1;
    int expected = 0;
    for (int count = kFirstRenderCount;; count = std::min(kMaxAutoCount, 2 * count)) {
      const long long active = OracleActive(s, count);
      if (count == kMaxAutoCount || active == 0 || (active == before && active < pixels)) {
        expected = count;
        break;
      }
      before = active;
    }
    EXPECT_EQ(p.info.count, expected);
    EXPECT_GT(p.info.count, kFirstRenderCount);
    EXPECT_TRUE(p.pixels == Painted(s, p.info.count));
  }
}

// The bytes of a file.
std::string Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The deep picture as two passes make it: the rule's doubling steps on the whole picture,
// then a fresh model's one Jump to the count found, written as -o writes.
void WriteTwoPass(const Settings& s, const std::string& path) {
  SDL_Surface* a = testutil::DummySurface(s.winWidth, s.winHeight);
  SDL_Surface* b =
      SDL_CreateRGBSurface(SDL_SWSURFACE, s.winWidth, s.winHeight, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  std::unique_ptr<ViewModel> first = MakeViewModel(s, true);
  const long long pixels = static_cast<long long>(s.winWidth) * s.winHeight;
  long long before = -1;
  int count = kFirstRenderCount;
  for (;; count *= 2) {
    first->Jump(count);
    const long long active = CountActivePixels(*first, a, b);
    if (count >= kMaxAutoCount || active == 0 || (active == before && active < pixels)) break;
    before = active;
  }
  std::unique_ptr<ViewModel> second = MakeViewModel(s, true);
  second->Jump(count);
  second->Draw(a);
  std::string error;
  ASSERT_TRUE(WritePng(path, a,
                       ViewCommandLine({s.startReText, s.startImText, second->Place().scale}),
                       count, second->ColorID(), ColouringOf(*second), error))
      << error;
  SDL_FreeSurface(b);
}

// -o of a deep view finds its count on a sparse sample and renders the picture once: the
// same file as two passes over the whole picture, at sizes whose sample is the whole
// picture, every second pixel and every fourth. (A sample finds the whole picture's count
// where the picture's last escapes are not all between its samples: at 3.6e-17 and
// 256 x 256, pixels escape between 1024 and 2048 that the sample misses.)
TEST_F(RenderTest, DeepPictureInOnePassIsTheTwoPassFile) {
  Settings closer = QuickDeep();
  closer.viewScale = 3.2e-17L;
  const struct {
    Settings view;
    int width, height, factor;
  } sizes[] = {{Deep(), 24, 16, 1}, {QuickDeep(), 128, 128, 2}, {closer, 256, 256, 4}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size.width);
    Settings s = size.view;
    ASSERT_EQ(MakeViewModel(s, true)->Kind(), ModelKind::Deep);
    s.winWidth = size.width;
    s.winHeight = size.height;
    ASSERT_EQ(SampleFactor(s.winWidth, s.winHeight), size.factor);
    s.outFile = Path("one.png");
    // Progress lines only: a slow machine may take more than a second.
    ASSERT_EQ(RenderToFile(s, err_), 0);
    WriteTwoPass(s, Path("two.png"));
    EXPECT_TRUE(Bytes(Path("one.png")) == Bytes(Path("two.png"))) << ReadBack(Path("one.png")).info.count << " " << ReadBack(Path("two.png")).info.count;
  }
}

TEST(SampleFactorTest, AQuarterUnlessTooFewOrTooMany) {
  const struct {
    int width, height, factor;
  } cases[] = {{640, 480, 4},      {256, 256, 4},     {252, 256, 2},   {128, 128, 2},
               {126, 128, 1},      {1, 1, 1},         {4096, 4096, 4}, {4097, 4096, 5},
               {30000, 20000, 24}, {65536, 65536, 64}};
  for (const auto& c : cases)
    EXPECT_EQ(SampleFactor(c.width, c.height), c.factor) << c.width << "x" << c.height;
}

// -l of a picture written by -o gives the same picture again: view, count, palette, size.
TEST_F(RenderTest, BookmarkRendersTheSamePictureAgain) {
  const struct {
    const char* name;
    Settings settings;
  } views[] = {{"shallow", Shallow()}, {"deep", Deep()}};
  for (const auto& view : views) {
    SCOPED_TRACE(view.name);
    Settings first = view.settings;
    first.winWidth = 33;
    first.winHeight = 21;
    first.startPalette = 2;
    const Picture a = Render(first, std::string(view.name) + "-a.png");
    // The rule's count, and at a deep view the picture of one Jump to it.
    EXPECT_TRUE(a.pixels == Painted(first, a.info.count));

    Settings again;
    again.loadFile = Path(std::string(view.name) + "-a.png");
    // A view on the command line gives way to the picture's.
    again.viewScale = 4;
    again.startReText = "1";
    ASSERT_TRUE(LoadPicture(again, err_)) << Contents(err_);
    EXPECT_EQ(again.winWidth, 33);
    EXPECT_EQ(again.winHeight, 21);
    EXPECT_EQ(again.startCount, a.info.count);
    EXPECT_EQ(again.startPalette, 2);
    const Picture b = Render(again, std::string(view.name) + "-b.png");
    EXPECT_EQ(b.info.viewLine, a.info.viewLine);
    EXPECT_EQ(b.info.count, a.info.count);
    EXPECT_EQ(b.info.palette, 2);
    EXPECT_TRUE(b.pixels == a.pixels);
  }
}

// A count from -l may be any int: the doubling steps must not overflow on the way.
TEST_F(RenderTest, CountNearTheEndOfInt) {
  Settings s;
  s.winWidth = 2;
  s.winHeight = 2;
  s.startRe = 3;
  s.startReText = "3";
  s.startCount = std::numeric_limits<int>::max();
  const Picture p = Render(s, "end.png");
  EXPECT_EQ(p.info.count, std::numeric_limits<int>::max());
  EXPECT_TRUE(p.pixels == Painted(s, std::numeric_limits<int>::max()));
}

// -l of a picture in each colouring, with a gradient of the user's, shallow and deep: the
// same colouring and gradient come back, and the same picture again; each colouring paints
// its own picture.
TEST_F(RenderTest, EachColouringComesBackWithL) {
  const std::string gradient =
      "GIMP Gradient\nName: mine\n2\n0 0.3 0.5 0.1 0.2 0.9 1 1 0.9 0.2 1 2 1\n"
      "0.5 0.7 1 1 0.9 0.2 1 0.1 0.2 0.9 1 0 2 0 0\n";
  struct Depth {
    const char* name;
    Settings settings;
    int count;
    ModelKind kind;
  };
  for (const Depth& d : {Depth{"shallow", Shallow(), 400, ModelKind::LongDouble},
                         Depth{"deep", Deep(), 20000, ModelKind::Deep}}) {
    std::vector<std::vector<std::uint32_t>> seen;
    for (int i = 0; i < colour::kColouringCount; ++i) {
      const auto c = static_cast<colour::Colouring>(i);
      SCOPED_TRACE(::testing::Message() << d.name << " " << colour::NameOf(c));
      Settings first = d.settings;
      first.colouring = c;
      first.gradientText = gradient;
      first.renderCount = d.count;
      ASSERT_EQ(MakeViewModel(first, true)->Kind(), d.kind);
      const std::string name = std::string(d.name) + "-" + colour::NameOf(c);
      const Picture a = Render(first, name + "-a.png");
      EXPECT_EQ(a.info.colouring, colour::NameOf(c));
      EXPECT_TRUE(a.pixels == Painted(first, d.count));
      Settings again;
      again.loadFile = Path(name + "-a.png");
      ASSERT_TRUE(LoadPicture(again, err_)) << Contents(err_);
      EXPECT_EQ(again.colouring, c);
      const Picture b = Render(again, name + "-b.png");
      EXPECT_EQ(b.info.colouring, colour::NameOf(c));
      EXPECT_EQ(b.info.gradient, a.info.gradient);
      EXPECT_TRUE(b.pixels == a.pixels);
      for (const auto& other : seen) EXPECT_FALSE(other == a.pixels);
      seen.push_back(a.pixels);
      // The gradient the pictures carry is the user's, read back to itself.
      colour::Gradient mine, carried;
      colour::GgrError problem;
      ASSERT_TRUE(colour::ReadGgr(gradient, mine, problem));
      ASSERT_TRUE(colour::ReadGgr(a.info.gradient, carried, problem));
      EXPECT_EQ(carried, mine);
    }
  }
}

// The mean difference of horizontally and vertically neighbouring pixels, over the channels.
double NeighbourDifference(const std::vector<std::uint32_t>& pixels, int width, int height) {
  auto diff = [](std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
      d += std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF));
    return d;
  };
  double sum = 0;
  long pairs = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t p = pixels[static_cast<std::size_t>(y) * width + x];
      if (x + 1 < width) sum += diff(p, pixels[static_cast<std::size_t>(y) * width + x + 1]);
      if (y + 1 < height) sum += diff(p, pixels[static_cast<std::size_t>(y + 1) * width + x]);
      pairs += (x + 1 < width) + (y + 1 < height);
    }
  }
  return sum / static_cast<double>(pairs);
}

// In the seahorse valley, at the deepest view the long double model draws (half the scale
// is the deep model's; counts from about 3000 to 40 000) and at 5e-31 in the deep model
// (counts to 131 072), a palette's colours jump from pixel to pixel; the smooth escape
// time's do not.
TEST_F(RenderTest, SmoothIsFarLessNoisyThanAPalette) {
  struct Case {
    long double scale;
    int width, height, count;
    ModelKind kind;
  };
  for (const Case& k : {Case{3.5e-15L, 240, 150, 40000, ModelKind::LongDouble},
                        Case{5e-31L, 120, 75, 131072, ModelKind::Deep}}) {
    SCOPED_TRACE(static_cast<double>(k.scale));
    Settings s = Deep();
    s.winWidth = k.width;
    s.winHeight = k.height;
    s.viewScale = k.scale;
    ASSERT_EQ(MakeViewModel(s, true)->Kind(), k.kind);
    if (k.kind == ModelKind::LongDouble) {
      Settings deeper = s;
      deeper.viewScale /= 2;
      ASSERT_EQ(MakeViewModel(deeper, true)->Kind(), ModelKind::Deep);
    }
    // The pictures -n gives (RenderAskedTest), painted here to spare the doubling steps.
    const std::vector<std::uint32_t> palette = Painted(s, k.count);
    s.colouring = colour::Colouring::kSmooth;
    const std::vector<std::uint32_t> smooth = Painted(s, k.count);
    const double a = NeighbourDifference(palette, s.winWidth, s.winHeight);
    const double b = NeighbourDifference(smooth, s.winWidth, s.winHeight);
    EXPECT_GE(a, 4 * b) << "palette " << a << ", smooth " << b;
  }
}

TEST_F(RenderTest, BookmarkKeepsTheSidesGiven) {
  Settings first = Shallow();
  first.renderCount = 50;
  Render(first, "a.png");
  Settings s;
  s.loadFile = Path("a.png");
  s.winWidth = 64;
  s.widthGiven = true;
  ASSERT_TRUE(LoadPicture(s, err_));
  EXPECT_EQ(s.winWidth, 64);
  EXPECT_EQ(s.winHeight, 30);
  EXPECT_EQ(s.viewScale, first.viewScale);
  EXPECT_EQ(s.startReText, "-0.75");
}

TEST_F(RenderTest, BadBookmarksAreRefused) {
  std::ofstream(Path("text.png")) << "hello\n";
  SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 2, 2, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  std::string error;
  ASSERT_TRUE(WritePng(Path("odd-view.png"), surface, "mandel -q 3", 1, 0, error));
  ASSERT_TRUE(WritePng(Path("odd-palette.png"), surface, "mandel -z 1", 1, 7, error));
  SDL_FreeSurface(surface);
  const struct {
    std::string file;
    std::string message;
  } cases[] = {
      {"missing.png", "mandel: " + Path("missing.png") + ": No such file or directory\n"},
      {"text.png", "mandel: " + Path("text.png") + ": not a PNG picture\n"},
      {"odd-view.png", "mandel: " + Path("odd-view.png") +
                           ": not a picture saved by mandel (`mandel -q 3' is not a view's "
                           "command line)\n"},
      {"odd-palette.png",
       "mandel: " + Path("odd-palette.png") + ": not a picture saved by mandel (palette 7)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Settings s;
    s.loadFile = Path(c.file);
    const Settings before = s;
    std::fclose(err_);
    err_ = std::tmpfile();
    EXPECT_FALSE(LoadPicture(s, err_));
    EXPECT_EQ(Contents(err_), c.message);
    EXPECT_TRUE(s == before);
  }
}

TEST_F(RenderTest, UnwritableFileFailsBeforeRendering) {
  Settings s = Shallow();
  s.outFile = Path("no-such-dir/p.png");
  EXPECT_EQ(RenderToFile(s, err_), 1);
  EXPECT_EQ(Contents(err_), "mandel: " + s.outFile + ": No such file or directory\n");
  EXPECT_TRUE(Listing().empty());
}

// Ctrl-C and SIGTERM arrive as a quit event: the run stops and writes nothing.
TEST_F(RenderTest, QuitRequestWritesNothing) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 0);
  Settings s = Shallow();
  s.outFile = Path("p.png");
  EXPECT_EQ(RenderToFile(s, err_), 130);
  EXPECT_TRUE(Listing().empty());
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
}

// A model whose preparation is long: it runs until cancelled or until `seconds` pass,
// reporting progress; every other call is trivial.
class SlowPreparation final : public ViewModel {
 public:
  explicit SlowPreparation(double seconds) : seconds_(seconds) {}
  int Step() override { return cur_++; }
  void Jump(int n) override { cur_ = n; }
  int GetVisIter(int) override { return 0; }
  void Draw(SDL_Surface*&) override {}
  void ReDraw(SDL_Surface*&) override {}
  void Clear() override { cur_ = 0; }
  void Pan(float, float) override {}
  void Zoom(float) override {}
  int CurIter() const override { return cur_; }
  int CatchUpIter() const override { return 0; }
  int ColorID() const override { return 0; }
  long long ActivePixels() const override { return 16; }
  void SetColorID(int) override {}
  int VisIterLimit() const override { return 10000; }
  ModelKind Kind() const override { return ModelKind::Deep; }
  ViewPlace Place() const override { return {"0", "0", 1}; }
  bool HasLongWork() const override { return true; }
  bool Prepare(int, LongWork* work) override {
    ++prepares;
    work->total = 100;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::duration<double>(seconds_)) {
      if (work->cancel) return false;
      work->done = std::min<long long>(99, work->done + 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  int prepares = 0;

 private:
  double seconds_;
  int cur_ = 0;
};

// A quit request during a long preparation cancels it and ends the rendering.
TEST_F(RenderTest, QuitCancelsALongPreparation) {
  SlowPreparation model(30);
  Settings s;
  s.winWidth = 4;
  s.winHeight = 4;
  s.renderCount = 1000;
  SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  std::thread quitter([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(RenderView(model, surface, s, err_));
  quitter.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(model.prepares, 1);
  EXPECT_EQ(model.CurIter(), 0) << "jumped after the quit";
  SDL_FreeSurface(surface);
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
  }
}

// Past a second, the preparation shows how far it has come on the progress line.
TEST_F(RenderTest, LongPreparationShowsProgress) {
  SlowPreparation model(1.3);
  Settings s;
  s.winWidth = 4;
  s.winHeight = 4;
  s.renderCount = 200;
  SDL_Surface* surface = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 32, 0xFF0000, 0xFF00, 0xFF, 0);
  EXPECT_TRUE(RenderView(model, surface, s, err_));
  SDL_FreeSurface(surface);
  const std::string text = Contents(err_);
  EXPECT_NE(text.find("\rmandel: count 200, preparing "), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(model.CurIter(), 200);
}

}  // namespace
