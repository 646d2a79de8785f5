// The installer's heap requests. Objects that a run makes on the heap (menus, message
// boxes, menu items, screen snapshots) are asked for here. A request that cannot be met
// stops the program with run-time error 203, unless null results were asked for, which the
// menu module's start-up does for the whole run: then it yields null and the caller tests
// for it. Tests can make requests fail from a given one on, as if the heap were full.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace installer::screen {

// The segment of the toolkit's run-time error locations (its heap requests)
// (installer/runtime/runtime_error.h).
inline constexpr std::uint16_t kSegmentToolkit = 0x0008;

class Heap {
 public:
  // Whether a request that cannot be met yields null (on) or stops the program (off).
  void SetNullResults(bool on) { null_results_ = on; }
  bool NullResults() const { return null_results_; }

  template <typename T, typename... Args>
  std::unique_ptr<T> New(Args&&... args) {
    if (!Grant()) return Refused<T>();
    std::unique_ptr<T> made(new (std::nothrow) T(std::forward<Args>(args)...));
    if (!made) return Refused<T>();
    return made;
  }

  // For tests: the next `met` requests are met, every later one fails.
  void FailAfter(std::size_t met) { left_ = met; }
  void NeverFail() { left_.reset(); }
  std::size_t Requests() const { return requests_; }

 private:
  bool Grant();
  // Stops with run-time error 203 when null results were not asked for.
  void Fail() const;

  template <typename T>
  std::unique_ptr<T> Refused() const {
    Fail();
    return nullptr;
  }

  bool null_results_ = false;
  std::optional<std::size_t> left_;
  std::size_t requests_ = 0;
};

}  // namespace installer::screen
