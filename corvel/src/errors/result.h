#pragma once
// Result<T>: a value or an Error (or another error type E, such as the JSON
// reader's, which must keep its category until a caller converts it). Member
// names follow std::expected so that a later switch to it is mechanical.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "errors/error.h"
#include "errors/stop.h"

namespace corvel {

[[noreturn]] inline void result_misuse(const char* what) {
  stop(std::string("internal error: ") + what);
}

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(const T& value) : v_(std::in_place_index<0>, value) {}  // NOLINT: implicit by design
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT
  Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, E> && !std::is_same_v<std::decay_t<U>, Result>)
  Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}  // NOLINT

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { return check_value(), std::get<0>(v_); }
  const T& value() const& { return check_value(), std::get<0>(v_); }
  T&& value() && { return check_value(), std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  E& error() & { return check_error(), std::get<1>(v_); }
  const E& error() const& { return check_error(), std::get<1>(v_); }
  E&& error() && { return check_error(), std::get<1>(std::move(v_)); }

  template <class U>
  T value_or(U&& fallback) const& {
    return has_value() ? std::get<0>(v_) : static_cast<T>(std::forward<U>(fallback));
  }

  // Adds a context text to an error; a value passes through.
  Result context(std::string text) &&
    requires std::is_same_v<E, Error>
  {
    if (!has_value()) std::get<1>(v_).add_context(std::move(text));
    return std::move(*this);
  }

 private:
  void check_value() const {
    if (!has_value()) result_misuse("value() of a Result that holds an error");
  }
  void check_error() const {
    if (has_value()) result_misuse("error() of a Result that holds a value");
  }

  std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}  // NOLINT: implicit by design

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const {
    if (!has_value()) result_misuse("value() of a Result that holds an error");
  }

  E& error() & { return check_error(), *error_; }
  const E& error() const& { return check_error(), *error_; }
  E&& error() && { return check_error(), std::move(*error_); }

  Result context(std::string text) &&
    requires std::is_same_v<E, Error>
  {
    if (error_) error_->add_context(std::move(text));
    return std::move(*this);
  }

 private:
  void check_error() const {
    if (has_value()) result_misuse("error() of a Result that holds a value");
  }
  std::optional<E> error_;
};

// A successful Result<void>.
inline Result<void> ok() { return {}; }

}  // namespace corvel
