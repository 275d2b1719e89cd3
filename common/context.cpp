/*
 * Implements a cancellation tree. A child registers a weak pointer with its parent, and cancelWith
 * records the first reason, wakes waiters, runs the OnDone callbacks and then cancels the live
 * children. Deadlines have no timer: Err notices a passed deadline on each call and cancels the
 * context then.
 */
#include "common/context.h"

#include <thread>

namespace qz {

const Error& Context::Canceled() {
  static const Error e = Error::New("context canceled");
  return e;
}
const Error& Context::DeadlineExceeded() {
  static const Error e = Error::New("context deadline exceeded");
  return e;
}

ContextPtr Context::Background() {
  static ContextPtr bg(new Context());
  return bg;
}

void Context::attach(const ContextPtr& parent) {
  if (!parent) return;
  // A child keeps the earlier of its own deadline and its parent's.
  if (parent->has_deadline_ && (!has_deadline_ || parent->deadline_ < deadline_)) {
    has_deadline_ = true;
    deadline_ = parent->deadline_;
  }
  // shared_from_this needs the shared owner made in WithCancel or WithDeadline. The parent holds
  // only a weak pointer, so a child can be freed first.
  std::weak_ptr<Context> self = shared_from_this();
  Error perr;
  {
    std::lock_guard<std::mutex> lk(parent->mu_);
    perr = parent->err_;
    if (perr.ok()) parent->children_.push_back(self);
  }
  // A parent that is already done cancels the child at once with its own reason.
  if (!perr.ok()) cancelWith(perr);
}

ContextPtr Context::WithCancel(const ContextPtr& parent) {
  ContextPtr c(new Context());
  c->attach(parent);
  return c;
}

ContextPtr Context::WithDeadline(const ContextPtr& parent, Clock::time_point deadline) {
  ContextPtr c(new Context());
  c->has_deadline_ = true;
  c->deadline_ = deadline;
  c->attach(parent);
  return c;
}

Context::~Context() = default;

void Context::cancelWith(const Error& why) {
  std::vector<std::weak_ptr<Context>> kids;
  std::vector<std::function<void()>> fns;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!err_.ok()) return;
    err_ = why;
    kids.swap(children_);
    fns.swap(on_done_);
  }
  // Callbacks and children run after mu_ is released, so they may call back into this context
  // without deadlocking.
  cv_.notify_all();
  for (auto& fn : fns) fn();
  for (auto& w : kids)
    if (auto k = w.lock()) k->cancelWith(why);
}

Error Context::Err() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (!err_.ok()) return err_;
    if (!has_deadline_ || Clock::now() < deadline_) return Error();
  }
  // Another thread may have cancelled first, so err_ is read again rather than assumed to be
  // DeadlineExceeded.
  cancelWith(DeadlineExceeded());
  std::lock_guard<std::mutex> lk(mu_);
  return err_;
}

bool Context::WaitFor(Clock::duration d) {
  auto until = Clock::now() + d;
  // The wait ends no later than the deadline, so the Done call that follows records
  // DeadlineExceeded.
  if (has_deadline_ && deadline_ < until) until = deadline_;
  {
    std::unique_lock<std::mutex> lk(mu_);
    cv_.wait_until(lk, until, [&] { return !err_.ok(); });
  }
  return Done();
}

void Context::OnDone(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (err_.ok()) {
      on_done_.push_back(std::move(fn));
      return;
    }
  }
  fn();
}

}  // namespace qz
