#pragma once
// Failures as values that carry their reason.
//
// A caller can tell a changed certificate from a time-out, a server error
// from a reply it could not read, and say so to the user. Functions that
// can fail return Result<T> (or Result<void>) and are [[nodiscard]]; a
// caller that means to ignore one writes (void) with a comment saying why.
#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace platform {

class Error {
 public:
  enum class Code {
    Network,       // could not connect, host not found, connection lost
    TimedOut,      // no answer in time
    TlsChanged,    // the server's certificate is not the one pinned for it
    ServerError,   // the server answered with an error status or envelope
    BadReply,      // the reply could not be read (not JSON, cut short, wrong shape)
    Storage,       // a file or database could not be read or written
    Cancelled,     // the caller cancelled the work
    RefusedInput,  // the input was refused before any work was done
  };

  Error(Code code, std::string message) : code_(code), message_(std::move(message)) {}

  Code code() const { return code_; }
  const std::string& message() const { return message_; }
  bool is(Code code) const { return code_ == code; }

  // "time-out: …", for logs and test failures.
  std::string describe() const { return std::string(codeName(code_)) + ": " + message_; }
  static const char* codeName(Code code) {
    switch (code) {
      case Code::Network: return "network";
      case Code::TimedOut: return "time-out";
      case Code::TlsChanged: return "certificate changed";
      case Code::ServerError: return "server error";
      case Code::BadReply: return "bad reply";
      case Code::Storage: return "storage";
      case Code::Cancelled: return "cancelled";
      case Code::RefusedInput: return "refused input";
    }
    return "error";
  }

  friend bool operator==(const Error& a, const Error& b) {
    return a.code_ == b.code_ && a.message_ == b.message_;
  }

 private:
  Code code_;
  std::string message_;
};

// A value or the error that prevented it.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(state_); }
  const T& value() const& { assert(ok()); return std::get<0>(state_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  T valueOr(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }

  const Error& error() const { assert(!ok()); return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value, or the error.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(!ok()); return *error_; }

 private:
  std::optional<Error> error_;
};

inline Result<void> success() { return {}; }

}  // namespace platform
