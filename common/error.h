// Error values carried beside results.
//
// An Error is either empty (success) or holds a fixed text and, optionally, the
// error that caused it. Copies share one representation, so a distinguished
// error (see Sentinel) is recognised by identity with `Is`, never by text.
#pragma once

#include <memory>
#include <string>
#include <utility>

namespace qz {

class Error {
 public:
  Error() = default;

  // A new error with the given text.
  static Error New(std::string text) { return Error(std::make_shared<Rep>(Rep{std::move(text), {}})); }
  // A new error with the given text that keeps `cause` for callers that want it.
  static Error Wrap(std::string text, Error cause) {
    return Error(std::make_shared<Rep>(Rep{std::move(text), std::move(cause.rep_)}));
  }

  explicit operator bool() const { return rep_ != nullptr; }
  bool ok() const { return rep_ == nullptr; }

  // The error's own text ("" for success).
  const std::string& Text() const {
    static const std::string empty;
    return rep_ ? rep_->text : empty;
  }
  // The wrapped cause, empty if none.
  Error Cause() const { return rep_ ? Error(rep_->cause) : Error(); }

  // True when both are the same error value (identity, not text).
  bool Is(const Error& other) const { return rep_ == other.rep_; }

 private:
  struct Rep {
    std::string text;
    std::shared_ptr<const Rep> cause;
  };
  explicit Error(std::shared_ptr<const Rep> rep) : rep_(std::move(rep)) {}
  std::shared_ptr<const Rep> rep_;
};

// A value together with an error; `value` is meaningful only when `err` is empty.
template <class T>
struct Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  Result(Error e) : err(std::move(e)) {}  // NOLINT
  Result(T v, Error e) : value(std::move(v)), err(std::move(e)) {}
  bool ok() const { return err.ok(); }
};

}  // namespace qz
