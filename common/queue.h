// A bounded blocking queue shared by producer and consumer tasks.
//
// Push waits while the queue is full; Pop waits while it is empty. Close marks
// the end of input: later pushes fail, and Pop returns nothing once the queue
// is closed and drained. A capacity of 0 makes an unbuffered queue, where Push
// returns only after a reader has taken the element.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace qz {

template <class T>
class BoundedQueue {
 public:
  explicit BoundedQueue(size_t capacity) : cap_(capacity) {}
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Adds `v`, waiting for room. Returns false (and drops `v`) if the queue is closed.
  bool Push(T v) {
    std::unique_lock<std::mutex> lk(mu_);
    if (cap_ == 0) {
      // Unbuffered: hand over directly, one element at a time.
      not_full_.wait(lk, [&] { return closed_ || (items_.empty() && waiting_readers_ > 0); });
      if (closed_) return false;
      items_.push_back(std::move(v));
      ++pushed_;
      const unsigned long long ticket = pushed_;
      not_empty_.notify_one();
      taken_cv_.wait(lk, [&] { return popped_ >= ticket || closed_; });
      return popped_ >= ticket;
    }
    not_full_.wait(lk, [&] { return closed_ || items_.size() < cap_; });
    if (closed_) return false;
    items_.push_back(std::move(v));
    not_empty_.notify_one();
    return true;
  }

  // Adds `v` only if there is room now. Returns false when full or closed.
  bool TryPush(T v) {
    std::lock_guard<std::mutex> lk(mu_);
    if (closed_ || cap_ == 0 || items_.size() >= cap_) return false;
    items_.push_back(std::move(v));
    not_empty_.notify_one();
    return true;
  }

  // Takes the oldest element, waiting for one. Empty when closed and drained.
  std::optional<T> Pop() {
    std::unique_lock<std::mutex> lk(mu_);
    ++waiting_readers_;
    not_full_.notify_all();
    not_empty_.wait(lk, [&] { return closed_ || !items_.empty(); });
    --waiting_readers_;
    return takeLocked();
  }

  // Like Pop, but gives up at `deadline`. Empty on time-out or when closed and drained;
  // `timedOut` (if given) tells the two apart.
  template <class Clock, class Dur>
  std::optional<T> PopUntil(const std::chrono::time_point<Clock, Dur>& deadline, bool* timedOut = nullptr) {
    std::unique_lock<std::mutex> lk(mu_);
    ++waiting_readers_;
    not_full_.notify_all();
    bool ready = not_empty_.wait_until(lk, deadline, [&] { return closed_ || !items_.empty(); });
    --waiting_readers_;
    if (timedOut) *timedOut = !ready;
    if (!ready) return std::nullopt;
    return takeLocked();
  }

  // Ends input. Waiting writers fail; readers drain what is left.
  void Close() {
    std::lock_guard<std::mutex> lk(mu_);
    closed_ = true;
    not_empty_.notify_all();
    not_full_.notify_all();
    taken_cv_.notify_all();
  }

  bool Closed() const {
    std::lock_guard<std::mutex> lk(mu_);
    return closed_;
  }
  size_t Size() const {
    std::lock_guard<std::mutex> lk(mu_);
    return items_.size();
  }
  size_t Capacity() const { return cap_; }

 private:
  std::optional<T> takeLocked() {
    if (items_.empty()) return std::nullopt;
    std::optional<T> v(std::move(items_.front()));
    items_.pop_front();
    ++popped_;
    not_full_.notify_one();
    taken_cv_.notify_all();
    return v;
  }

  const size_t cap_;
  mutable std::mutex mu_;
  std::condition_variable not_empty_, not_full_, taken_cv_;
  std::deque<T> items_;
  bool closed_ = false;
  int waiting_readers_ = 0;
  unsigned long long pushed_ = 0, popped_ = 0;
};

}  // namespace qz
