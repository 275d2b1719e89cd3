/*
 * Runs each judging stage's worker thread: the thread drains the input through loop, calls finish,
 * and then closes the output so the next stage sees the end.
 */
#include "engine/judger_base.h"

#include "engine/decide.h"

namespace qz {

// ---- JudgerBase ----

JudgerBase::~JudgerBase() { Close(); }

void JudgerBase::startTask() {
  task_ = std::thread([this] {
    loop();
    finish();
    outCh.Close();
  });
}

void JudgerBase::Close() {
  inCh.Close();
  std::lock_guard<std::mutex> lk(closeMu_);
  // The join is skipped when Close runs on the task's own thread, because a thread cannot join
  // itself; the mutex serialises the subclass and base destructor calls.
  if (task_.joinable() && task_.get_id() != std::this_thread::get_id()) task_.join();
}

void JudgerBase::loop() {
  while (auto r = inCh.Pop()) judge(std::move(*r));
}

void JudgerBase::countAndPass(ResultPtr r, bool passAll) {
  CountVerdict(r->Type, p);
  if (passAll || Flagged(*r)) outCh.Push(std::move(r));
}

}  // namespace qz
