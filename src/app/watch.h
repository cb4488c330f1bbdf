// Watch: the thread beside long offline work (-o): it shows the work's progress line once
// the work has run a second, and turns a quit request (Ctrl-C or SIGTERM, which SDL makes a
// quit event) into a flag the work polls and the cancel of its long work. Work that has not
// stopped kQuitGrace seconds after the request ends the process, its guarded file removed.
// SDL's event queue and POSIX only; no model.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "model/long_work.h"

// How long work may take to stop after a quit request before the process ends: with the
// poll's 0.05 s and a loaded machine's scheduling, the end comes well within half a second.
inline constexpr double kQuitGrace = 0.2;

class Watch {
 public:
  // Starts the thread; the work began at `start` (nowSeconds).
  Watch(FILE* err, double start);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The progress line, asked for each time it is shown (about four times a second) on the
  // watcher's thread, given the seconds since the start: it may read only what is safe to
  // read there (atomics, its own copies). Empty for no line.
  void Show(std::function<std::string(double elapsed)> line);
  // Whether a quit was requested (the queue is looked at too, so that a request is seen at
  // once): the work stops at its next chance.
  bool QuitRequested();
  // Long work whose cancel flag a quit request sets; null for none.
  void Cancels(LongWork* work);
  // A file to remove should the process have to end before the work stops; empty for none.
  void Guard(const std::string& path);
  // Stops the thread; a progress line shown ends with its newline. Called by the destructor.
  void Stop();

  // What ends work that does not stop in time; by default the guarded file goes and the
  // process ends with status 130. Tests put their own.
  std::function<void()> onStuck;

 private:
  void Run();
  void Print(double elapsed);
  FILE* err_;
  double start_;
  std::atomic<bool> quit_{false};
  bool stop_ = false;
  bool shown_ = false;
  std::function<std::string(double)> line_;
  LongWork* work_ = nullptr;
  std::string guarded_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

// A progress line or a message, printf-formatted.
std::string Printed(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Runs long work, run(&progress), with the watcher able to cancel it and line(progress,
// elapsed) as the progress line meanwhile; false when a quit request stopped it.
template <typename Run, typename Line>
bool RunWatched(Watch& watch, Run&& run, Line&& line) {
  LongWork progress;
  watch.Cancels(&progress);
  watch.Show([&progress, &line](double elapsed) { return line(progress, elapsed); });
  const bool ready = run(&progress);
  // Before progress goes: the watcher must not read it any more.
  watch.Show(nullptr);
  watch.Cancels(nullptr);
  return ready && !watch.QuitRequested();
}
