// A value or the reason there is none, shaped as C++23's std::expected (has_value, operator*,
// operator->, value, error; Unexpected in place of std::unexpected), which the clang this
// project also builds with cannot compile from GCC 12's library yet.
#pragma once

#include <utility>
#include <variant>

namespace ferrow::ops {

// The member names are std::expected's, so that the type can give way to it.
// NOLINTBEGIN(readability-identifier-naming)
template <typename E>
class Unexpected {
 public:
  explicit Unexpected(E error) : error_(std::move(error)) {}
  E& error() & { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
};

template <typename T, typename E>
class Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Expected(Unexpected<E> error)                                            // NOLINT: implicit
      : state_(std::in_place_index<1>, std::move(error).error()) {}

  bool has_value() const { return state_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  const T& value() const { return std::get<0>(state_); }
  T& value() { return std::get<0>(state_); }
  const T& operator*() const { return value(); }
  T& operator*() { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }
  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};
// NOLINTEND(readability-identifier-naming)

}  // namespace ferrow::ops
