// Watch: polls SDL's event queue for a quit request and prints the progress line.
#include "app/watch.h"

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "app/clock.h"
#include "app/exit_status.h"

namespace {

// The queue is only peeked at: the quit request stays for whoever reads events next.
bool QuitPending() {
  SDL_Event event;
  // SDL reports failure as a negative number, which counts as no request here.
  return SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_QUITMASK) > 0;
}

constexpr double kPollSeconds = 0.05;
constexpr double kLineSeconds = 0.25;
constexpr double kFirstLineSeconds = 1.0;

}  // namespace

Watch::Watch(FILE* err, double start) : err_(err), start_(start) {
  onStuck = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!guarded_.empty()) unlink(guarded_.c_str());
    if (shown_) std::fputc('\n', err_);
    // _Exit runs no destructors or exit handlers and may leave stdio unflushed, so the newline is
    // pushed out first.
    std::fflush(err_);
    std::_Exit(kExitInterrupted);
  };
  thread_ = std::thread([this] { Run(); });
}

Watch::~Watch() { Stop(); }

bool Watch::QuitRequested() {
  if (!quit_ && QuitPending()) quit_ = true;
  return quit_;
}

void Watch::Show(std::function<std::string(double)> line) {
  std::lock_guard<std::mutex> lock(mutex_);
  line_ = std::move(line);
}

void Watch::Cancels(LongWork* work) {
  std::lock_guard<std::mutex> lock(mutex_);
  work_ = work;
  // Run sets the cancel flag just once, on the tick that notices the request, so work registered
  // later gets it here. QuitRequested takes no lock and may be called with the mutex held.
  if (work_ != nullptr && QuitRequested()) work_->cancel = true;
}

void Watch::Guard(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  guarded_ = path;
}

void Watch::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    line_ = nullptr;
    work_ = nullptr;
  }
  wake_.notify_all();
  // The mutex is free again by now: Run must retake it to leave its wait, so joining with it held
  // would hang. A second Stop finds nothing to join.
  if (thread_.joinable()) thread_.join();
  if (shown_) {
    std::fputc('\n', err_);
    std::fflush(err_);
    shown_ = false;
  }
}

// Called with the mutex held.
void Watch::Print(double elapsed) {
  if (!line_ || elapsed < kFirstLineSeconds) return;
  const std::string text = line_(elapsed);
  if (text.empty()) return;
  std::fprintf(err_, "\r%s", text.c_str());
  std::fflush(err_);
  shown_ = true;
}

void Watch::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  double lastLine = 0;
  double quitAt = 0;
  while (!stop_) {
    wake_.wait_for(lock, std::chrono::duration<double>(kPollSeconds));
    if (stop_) break;
    const double now = nowSeconds();
    // quitAt stays 0 until this thread notices the request, even if QuitRequested set quit_
    // earlier, and the grace runs from here: noticed at 10.00, the work has until just past 10.20.
    if (quitAt == 0 && (quit_ || QuitPending())) {
      quit_ = true;
      quitAt = now;
      if (work_ != nullptr) work_->cancel = true;
    }
    if (quit_ && now - quitAt > kQuitGrace) {
      // onStuck locks the same mutex, which is not recursive.
      lock.unlock();
      onStuck();
      return;
    }
    if (!quit_ && now - lastLine >= kLineSeconds) {
      Print(now - start_);
      lastLine = now;
    }
  }
}
