// Who is signed in to the web console, and who may try. A session is a random 256-bit token
// (the cookie's value) with its supervisor and its own random CSRF token; it ends after
// kSessionIdle without use and at sign-out. Only a hash of each token is kept, so that the
// table's order or a memory dump gives no token away. LoginLimiter counts failed sign-ins per
// client address: five within a minute lock the address out until the oldest of them is a
// minute old. Time comes from a MonotonicClock, so that tests need not wait.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::admin::web {

using Instant = std::chrono::steady_clock::time_point;

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual Instant Now() const = 0;
};

class SteadyClock : public MonotonicClock {
 public:
  Instant Now() const override { return std::chrono::steady_clock::now(); }
};

inline constexpr std::chrono::hours kSessionIdle{8};
inline constexpr std::chrono::minutes kLoginWindow{1};
inline constexpr int kLoginAttempts = 5;

// 32 random bytes as 64 hexadecimal digits.
std::string RandomToken();

// Compares two texts in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

struct Session {
  std::string supervisor;
  std::string csrf;
};

class SessionStore {
 public:
  explicit SessionStore(const MonotonicClock& clock) : clock_(clock) {}

  // A new session; returns its token.
  std::string Start(const std::string& supervisor);
  // The session of this token, its idle time restarted; nullopt when there is none or it has
  // been idle too long (it then ends).
  std::optional<Session> Use(std::string_view token);
  void End(std::string_view token);
  // Ends every session of a supervisor (one removed from the file).
  void EndAllOf(std::string_view supervisor);

 private:
  struct Entry {
    Session session;
    Instant last_use;
  };
  void DropIdle(Instant now);

  const MonotonicClock& clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> by_hash_;  // keyed by the token's hash
};

class LoginLimiter {
 public:
  explicit LoginLimiter(const MonotonicClock& clock) : clock_(clock) {}

  // Whether this address may try to sign in now.
  bool Allowed(const std::string& address);
  void Failed(const std::string& address);

 private:
  void Forget(std::deque<Instant>& times, Instant now) const;

  const MonotonicClock& clock_;
  std::mutex mutex_;
  std::map<std::string, std::deque<Instant>> failures_;
};

}  // namespace ferrow::admin::web
