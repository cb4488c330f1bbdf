// Preparer: a model's long work (a deep view's preparation, then the look-ahead if asked)
// run on a worker thread while the caller goes on, and the one small value that says
// what follows it. While it runs nobody else touches the model.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "app/view_model.h"

// What follows a change of the view or of the pixels once the model is ready.
struct FollowUp {
  enum class Then {
    Continue,  // a view change: a paused picture back to `level`, a running one one Step
    Step,      // a restart: one Step
    Jump,      // a step back: to `level`
    Start,     // the start-up view: a running picture one Step, then to `level`
  };
  Then then = Then::Continue;
  bool measure = false;  // the view's first escape count is measured first
  int level = 0;
};

class Preparer {
 public:
  Preparer() = default;
  Preparer(const Preparer&) = delete;
  Preparer& operator=(const Preparer&) = delete;
  ~Preparer() { Supersede(); }

  // Starts model.Prepare(n) on the worker and, when followUp.measure, the look-ahead below
  // the model's own limit after it. The view's place is kept for a title meanwhile.
  void Start(ViewModel& model, int n, FollowUp followUp);
  // Started and not yet collected.
  bool Running() const { return thread_.joinable(); }
  // The worker is done: Collect will not wait.
  bool Finished() const { return finished_; }
  // Waits at most `seconds` for the worker to be done; returns Finished().
  bool WaitFor(double seconds);
  // Cancels the work (stale, or the program ends) and waits for the worker; returns what it
  // owed, for a newer change to take over. Nothing (a default FollowUp) when none ran.
  FollowUp Supersede();

  struct Outcome {
    bool ready = false;  // prepared, not cancelled
    int visIter = 0;     // measured when followUp.measure
    FollowUp followUp;
  };
  // Joins the finished worker; rethrows what it threw.
  Outcome Collect();

  // Valid while Running().
  const LongWork& Work() const { return *work_; }
  const ViewPlace& Place() const { return place_; }

 private:
  std::thread thread_;
  std::unique_ptr<LongWork> work_;
  std::atomic<bool> finished_{false};
  std::mutex mutex_;
  std::condition_variable done_;
  std::exception_ptr failure_;
  Outcome outcome_;
  ViewPlace place_;
};
