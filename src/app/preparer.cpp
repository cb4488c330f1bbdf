// The Preparer's worker thread.
#include "app/preparer.h"

#include <chrono>

// Runs a model's preparation on one worker thread at a time. Start cancels and joins an earlier
// run before resetting the shared results; the worker fills them, and Collect or Supersede reads
// them only after joining.
void Preparer::Start(ViewModel& model, int n, FollowUp followUp) {
  Supersede();
  place_ = model.Place();
  outcome_ = Outcome{false, 0, followUp};
  failure_ = nullptr;
  finished_ = false;
  work_ = std::make_unique<LongWork>();
  const int limit = model.VisIterLimit();
  thread_ = std::thread([this, &model, n, limit] {
    try {
      bool ready = model.Prepare(n, work_.get());
      if (ready && outcome_.followUp.measure && !work_->cancel)
        outcome_.visIter = model.GetVisIter(limit);
      outcome_.ready = ready && !work_->cancel;
    } catch (...) {
      failure_ = std::current_exception();
    }
    // Setting the flag under the mutex keeps WaitFor from missing the notification between testing
    // the flag and going to sleep.
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    done_.notify_all();
  });
}

bool Preparer::WaitFor(double seconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return finished_.load(); });
  return finished_;
}

FollowUp Preparer::Supersede() {
  if (!Running()) return FollowUp{};
  work_->cancel = true;
  thread_.join();
  return outcome_.followUp;
}

Preparer::Outcome Preparer::Collect() {
  thread_.join();
  if (failure_) std::rethrow_exception(failure_);
  return outcome_;
}
