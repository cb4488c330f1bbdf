// Zoom movies: the checks before any work, the keyframes from the view out, and the frames
// between them through the ffmpeg pipe.
#include "app/movie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "app/clock.h"
#include "app/colour_choice.h"
#include "app/exit_status.h"
#include "app/explorer.h"
#include "app/ffmpeg_pipe.h"
#include "app/frame_blend.h"
#include "app/movie_plan.h"
#include "app/png_io.h"
#include "app/render.h"

namespace {

// NAME of NAME.mp4 (or .mkv, .webm).
std::string Stem(const std::string& movie) { return movie.substr(0, movie.rfind('.')); }

// The settings of keyframe k: the view at the keyframe's scale, written to its file.
Settings KeyframeSettings(const Settings& s, const MoviePlan& plan, int k, int count) {
  Settings key = s;
  key.viewScale = plan.scales[k];
  key.outFile = KeyframePath(s.outFile, k);
  key.renderCount = count;
  key.startCount = 0;
  return key;
}

PictureText TextOf(const Settings& key, int count) {
  return {ViewCommandLine(StartPlace(key)), count, key.startPalette, key.samples,
          ColouringOf(key)};
}

// A keyframe file that holds what this movie needs: its view, count (any, for count 0),
// palette, colouring, gradient, samples and size.
bool KeptKeyframe(const Settings& key, int count, int& found) {
  PictureInfo info;
  std::string error;
  if (!ReadPictureInfo(key.outFile, info, error)) return false;
  const PictureText want = TextOf(key, count);
  if (info.viewLine != want.viewLine || info.palette != want.palette ||
      info.samples != want.samples || info.colouring != want.colouring.colouring ||
      info.gradient != want.colouring.gradient || info.width != key.winWidth ||
      info.height != key.winHeight || (count > 0 && info.count != count))
    return false;
  found = static_cast<int>(info.count);
  return true;
}

// What a movie cannot be made of, found before any work; empty when it can.
std::string Refusal(const Settings& s) {
  if (!(s.viewScale < kMovieStartScale))
    return Printed("a movie zooms in from scale 2: -z must be below 2, not %Lg", s.viewScale);
  if (s.winWidth % 2 != 0 || s.winHeight % 2 != 0)
    return Printed("a movie needs an even width and height, not %dx%d", s.winWidth, s.winHeight);
  if (static_cast<long long>(s.winWidth) * s.samples > kMaxWindowSide - 1 ||
      static_cast<long long>(s.winHeight) * s.samples > kMaxWindowSide)
    return Printed("a movie's keyframes take at most 16383 x 16384 samples, not %dx%d",
                   s.winWidth * s.samples, s.winHeight * s.samples);
  return "";
}

// The keyframes the movie lacks, from the view out; false when a quit request stopped them.
// count: asked, or 0 for the view's own (found here, or taken from its kept keyframe).
class Keyframes {
 public:
  Keyframes(const Settings& s, const MoviePlan& plan, Watch& watch)
      : s_(s), plan_(plan), watch_(watch) {}

  bool Make(int& count, std::string& error) {
    const int all = plan_.Keyframes();
    for (int k = 0; k < all; ++k) {
      if (watch_.QuitRequested()) return false;
      const Settings key = KeyframeSettings(s_, plan_, k, count);
      int found = 0;
      if (KeptKeyframe(key, count, found)) {
        count = found;
        chain_.reset();
        continue;
      }
      if (!Render(key, k, count, Lead(k, all), error)) return false;
      ++made_;
    }
    return true;
  }

 private:
  bool Render(Settings key, int k, int& count, const std::string& lead, std::string& error) {
    const Settings sampled = Sampled(key);
    // The keyframe before, zoomed out by 2, keeps its pixels and reference; a change of
    // model, or the top's smaller step, starts afresh as -o of the keyframe would.
    const bool doubling = k > 0 && plan_.scales[k] == 2 * plan_.scales[k - 1];
    if (chain_ && chainAt_ == k - 1 && doubling) {
      const ModelKind kind = chain_->Kind();
      chain_->Zoom(2.0f);
      if (chain_->Kind() != kind) chain_.reset();
    } else {
      chain_.reset();
    }
    if (!surface_ || surface_->w != sampled.winWidth) {
      surface_.reset(MakeSurface(sampled.winWidth, sampled.winHeight));
      if (!surface_) throw std::bad_alloc();
    }
    if (!chain_) chain_ = MakeViewModel(sampled, true);
    chainAt_ = k;
    key.renderCount = count;
    SDL_Surface* target = surface_.get();
    if (!RenderAsPicture(*chain_, target, key, watch_, lead)) return false;
    count = chain_->CurIter();
    return WriteSampled(key, target, TextOf(key, count), error);
  }

  // The start of the progress line while keyframe k is rendered: which keyframe, and the
  // time left at the pace of those made so far (the deeper ones, the slower).
  std::string Lead(int k, int all) const {
    std::string left;
    if (made_ > 0)
      left = Printed(" about %.0f s left,", (nowSeconds() - start_) / made_ * (all - k));
    return Printed("mandel: %s: keyframe %d of %d (scale %.3Lg), 0 frames written,%s ",
                   s_.outFile.c_str(), k + 1, all, plan_.scales[k], left.c_str());
  }

  const Settings& s_;
  const MoviePlan& plan_;
  Watch& watch_;
  std::unique_ptr<ViewModel> chain_;
  int chainAt_ = -1;
  std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)> surface_{nullptr, SDL_FreeSurface};
  int made_ = 0;
  double start_ = nowSeconds();
};

bool ReadKeyframe(const std::string& path, Keyframe& k, std::string& error) {
  PictureInfo info;
  std::vector<std::uint32_t> pixels;
  if (!ReadPicture(path, info, pixels, error)) return false;
  k = MakeKeyframe(info.width, info.height, std::move(pixels));
  return true;
}

// Every frame, from scale 2 to the view, blended from the keyframes and fed to the encoder.
bool Encode(const Settings& s, const MoviePlan& plan, FfmpegPipe& pipe, Watch& watch,
            std::string& error) {
  Keyframe inner, outer;
  int held = -1;  // the inner keyframe held; outer is the one after it
  std::vector<unsigned char> rgb;
  const double start = nowSeconds();
  const int frames = plan.Frames();
  for (int j = 0; j < frames; ++j) {
    if (watch.QuitRequested()) return false;
    const MovieFrame f = plan.At(j);
    if (f.inner != held) {
      // The zoom goes inwards: the new outer keyframe is the inner one held so far.
      const bool next = f.inner + 1 == held;
      if (next) outer = std::move(inner);
      if (!ReadKeyframe(KeyframePath(s.outFile, f.inner), inner, error) ||
          (!next && !ReadKeyframe(KeyframePath(s.outFile, f.inner + 1), outer, error)))
        return false;
      held = f.inner;
    }
    const double ratio = static_cast<double>(plan.scales[f.inner + 1] / plan.scales[f.inner]);
    BlendFrame(inner, outer, ratio, f.u, rgb);
    if (!pipe.Write(rgb.data(), rgb.size(), error)) return false;
    const double took = nowSeconds() - start;
    watch.Show([=, name = s.outFile, keys = plan.Keyframes()](double elapsed) {
      return Printed(
          "mandel: %s: keyframe %d of %d, %d of %d frames written, about %.0f s left, "
          "%.1f s",
          name.c_str(), keys, keys, j + 1, frames, took / (j + 1) * (frames - j - 1), elapsed);
    });
  }
  return true;
}

// SIGPIPE ignored while frames go to the encoder: a write to an encoder that has gone fails
// with EPIPE instead of ending this program.
struct IgnoredSigpipe {
  struct sigaction before {};
  IgnoredSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
  }
  ~IgnoredSigpipe() { sigaction(SIGPIPE, &before, nullptr); }
};

int Fail(FILE* err, Watch& watch, const std::string& movie, const std::string& why) {
  watch.Stop();
  std::fprintf(err, "mandel: %s: %s\n", movie.c_str(), why.c_str());
  return kExitFailure;
}

}  // namespace

std::string KeyframeFolder(const std::string& movie) { return Stem(movie) + ".frames"; }

std::string KeyframePath(const std::string& movie, int k) {
  return KeyframeFolder(movie) + Printed("/key-%04d.png", k);
}

std::vector<std::string> EncoderArguments(const std::string& program, const std::string& movie,
                                          const std::string& temp, int width, int height) {
  std::vector<std::string> a = {program,       "-hide_banner",
                                "-loglevel",   "error",
                                "-f",          "rawvideo",
                                "-pix_fmt",    "rgb24",
                                "-video_size", std::to_string(width) + "x" + std::to_string(height),
                                "-framerate",  std::to_string(kMovieFramesPerSecond),
                                "-i",          "pipe:0"};
  const bool webm = movie.size() >= 5 && movie.compare(movie.size() - 5, 5, ".webm") == 0;
  const bool mkv = movie.size() >= 4 && movie.compare(movie.size() - 4, 4, ".mkv") == 0;
  if (webm)
    a.insert(a.end(), {"-c:v", "libvpx-vp9", "-b:v", "0", "-crf", "32", "-row-mt", "1"});
  else
    a.insert(a.end(), {"-c:v", "libx264", "-preset", "fast", "-crf", "18"});
  a.insert(a.end(), {"-pix_fmt", "yuv420p", "-f", webm ? "webm" : mkv ? "matroska" : "mp4"});
  if (!webm && !mkv) a.insert(a.end(), {"-movflags", "+faststart"});
  // The file protocol takes any name whole: one that starts with a dash or holds a colon is
  // still a file.
  a.insert(a.end(), {"-y", "file:" + temp});
  return a;
}

int RenderMovie(const Settings& s, Watch& watch, FILE* err, const std::string& program) {
  // Before any work: what the movie cannot be, and the encoder.
  const std::string refusal = Refusal(s);
  if (!refusal.empty()) return Fail(err, watch, s.outFile, refusal);
  const std::string encoder = FindProgram(program);
  if (encoder.empty())
    return Fail(err, watch, s.outFile,
                "making a movie needs the ffmpeg program, which is not installed (Debian "
                "package ffmpeg)");
  const std::string folder = KeyframeFolder(s.outFile);
  if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
    return Fail(err, watch, folder, std::strerror(errno));

  const MoviePlan plan = PlanMovie(s.viewScale, s.movieSeconds);
  int count = AskedCount(s);
  std::string error;
  {
    Keyframes keys(s, plan, watch);
    if (!keys.Make(count, error)) {
      if (watch.QuitRequested()) return kExitInterrupted;
      return Fail(err, watch, s.outFile, error);
    }
  }
  std::string temp = s.outFile + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return Fail(err, watch, s.outFile, std::strerror(errno));
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  watch.Guard(temp);
  IgnoredSigpipe ignored;
  FfmpegPipe pipe;
  bool ok =
      pipe.Start(EncoderArguments(encoder, s.outFile, temp, s.winWidth, s.winHeight), error) &&
      Encode(s, plan, pipe, watch, error);
  if (ok) {
    ok = pipe.Finish(error);
  } else {
    pipe.Stop();
  }
  if (ok && std::rename(temp.c_str(), s.outFile.c_str()) != 0) {
    ok = false;
    error = std::strerror(errno);
  }
  watch.Guard("");
  if (ok) return 0;
  unlink(temp.c_str());
  if (watch.QuitRequested()) return kExitInterrupted;
  return Fail(err, watch, s.outFile, error);
}
