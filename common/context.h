// Cancellation context with an optional deadline.
//
// A Context is shared by the task that may cancel it and the tasks that watch
// it. Cancelling a parent cancels its children. Err() is empty while the
// context is live, then Canceled() or DeadlineExceeded() (compare with Is).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "common/error.h"

namespace qz {

class Context;
using ContextPtr = std::shared_ptr<Context>;

class Context : public std::enable_shared_from_this<Context> {
 public:
  using Clock = std::chrono::steady_clock;

  // The root context: never cancelled, no deadline.
  static ContextPtr Background();
  // A child that is cancelled by Cancel() or by its parent.
  static ContextPtr WithCancel(const ContextPtr& parent);
  // A child that is also cancelled when `deadline` passes.
  static ContextPtr WithDeadline(const ContextPtr& parent, Clock::time_point deadline);
  static ContextPtr WithTimeout(const ContextPtr& parent, Clock::duration d) {
    return WithDeadline(parent, Clock::now() + d);
  }

  static const Error& Canceled();          // "context canceled"
  static const Error& DeadlineExceeded();  // "context deadline exceeded"

  void Cancel() { cancelWith(Canceled()); }
  // Empty while live; the reason once done (deadline checked on each call).
  Error Err();
  bool Done() { return !Err().ok(); }
  bool HasDeadline() const { return has_deadline_; }
  Clock::time_point Deadline() const { return deadline_; }
  // Blocks until the context is done or `d` has passed; returns Done().
  bool WaitFor(Clock::duration d);
  // Runs `fn` once when the context is cancelled (at once if it already is). Must not block.
  void OnDone(std::function<void()> fn);

  ~Context();

 private:
  Context() = default;
  void cancelWith(const Error& why);
  void attach(const ContextPtr& parent);

  std::mutex mu_;
  std::condition_variable cv_;
  Error err_;
  bool has_deadline_ = false;
  Clock::time_point deadline_{};
  std::vector<std::weak_ptr<Context>> children_;
  std::vector<std::function<void()>> on_done_;
};

}  // namespace qz
