// How every operation of the door reports a failure: a Status (ok, or a code
// and a message for whoever must be told), or a Result that holds a value
// exactly when its status is ok. Exits are not errors: they unwind as
// DoorExit. The flags of the door library's own interface (file_exists and
// the like) stay the 0/1 values its callers expect.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>

namespace qw {

enum class StatusCode {
  ok,
  busy,        // another node holds what was needed; nothing was changed
  failed,      // it could not be done; nothing was changed
  incomplete,  // the main part was done, a following part was not
  refused,     // a rule of the wall forbids it; nothing was changed
};

class Status {
 public:
  Status(StatusCode code = StatusCode::ok, std::string message = {})  // NOLINT: a code is a Status
      : code_(code), message_(std::move(message)) {}
  static Status error(std::string message) {
    return Status(StatusCode::failed, std::move(message));
  }

  bool ok() const { return code_ == StatusCode::ok; }
  explicit operator bool() const { return ok(); }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }

  friend bool operator==(const Status& s, StatusCode code) { return s.code_ == code; }

 private:
  StatusCode code_;
  std::string message_;
};

// The system's own words for an errno value: the one place an error
// number becomes text.
std::string errno_text(int error);

inline std::ostream& operator<<(std::ostream& os, const Status& s) {
  static const char* const kNames[] = {"ok", "busy", "failed", "incomplete", "refused"};
  os << kNames[static_cast<int>(s.code())];
  if (!s.message().empty()) os << ": " << s.message();
  return os;
}

template <typename T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: a value is a Result
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: so is a failure

  bool ok() const { return value_.has_value(); }
  const Status& status() const { return status_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }
  explicit operator bool() const { return ok(); }
  T value_or(T otherwise) const& { return value_ ? *value_ : std::move(otherwise); }
  // A result holding exactly this value.
  friend bool operator==(const Result& r, const T& v) { return r.value_ && *r.value_ == v; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace qw
