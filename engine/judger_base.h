// The judging stages' shared plumbing (see engine/decide.h for what they decide).
#pragma once

#include <mutex>
#include <thread>

#include "engine/verdict.h"

namespace qz {

// The plumbing every judging stage shares: the input and output queues and
// one task that judges the input in order, then closes the output. A
// subclass decides what happens to each verdict (judge) or replaces the whole
// loop (loop); it starts the task at the end of its constructor (startTask)
// and calls Close in its destructor, before its own members go away.
class JudgerBase : public Judger {
 public:
  ~JudgerBase() override;
  // Closes the input and waits for the task (which closes the output).
  void Close() override;
  ResultQueue& Input() override { return inCh; }
  ResultQueue& Output() override { return outCh; }
  // Puts one verdict into the input queue (waiting while it is full).
  void Add(ResultPtr r) { inCh.Push(std::move(r)); }

 protected:
  explicit JudgerBase(ScanRpt& rpt) : p(rpt) {}
  void startTask();
  // Judges the input until it is closed and drained; the default hands each
  // verdict to judge.
  virtual void loop();
  virtual void judge(ResultPtr r) { (void)r; }
  // Runs after the loop, before the output is closed.
  virtual void finish() {}
  // Counts the verdict's type and passes it on: always when `passAll`, else
  // only when it is black or suspicious.
  void countAndPass(ResultPtr r, bool passAll);

  ResultQueue inCh{256};
  ResultQueue outCh{256};
  ScanRpt& p;

 private:
  std::mutex closeMu_;
  std::thread task_;
};

}  // namespace qz
