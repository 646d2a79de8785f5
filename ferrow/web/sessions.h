// Who is signed in to the web console, and who may try. A session is a random 256-bit token
// (the cookie's value) with its supervisor, the supervisor's entry it was opened for and its
// own random CSRF token; it ends after kSessionIdle without use, kSessionLifetime after it
// began however much it is used, and at sign-out. Only a hash of each token is kept, so that
// the table's order or a memory dump gives no token away. LoginLimiter lets a sign-in attempt
// be checked only while its name and its address have each had fewer than five attempts
// within the last minute; an attempt is counted the moment it is let in, so that attempts in
// parallel cannot all pass, and a right password takes its count back. Time comes from a
// MonotonicClock, so that tests need not wait.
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
inline constexpr std::chrono::hours kSessionLifetime{12};
inline constexpr std::chrono::minutes kLoginWindow{1};
inline constexpr int kLoginAttempts = 5;

// 32 random bytes as 64 hexadecimal digits.
std::string RandomToken();

// Compares two texts in a time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

struct Session {
  std::string supervisor;
  std::string entry;  // Supervisors::EntryOf when it began
  std::string csrf;
};

class SessionStore {
 public:
  explicit SessionStore(const MonotonicClock& clock) : clock_(clock) {}

  // A new session; returns its token.
  std::string Start(const std::string& supervisor, const std::string& entry);
  // The session of this token, its idle time restarted; nullopt when there is none, it has
  // been idle too long or it has lived its lifetime (it then ends).
  std::optional<Session> Use(std::string_view token);
  void End(std::string_view token);
  // Ends every session of a supervisor (one removed from the file).
  void EndAllOf(std::string_view supervisor);

 private:
  struct Entry {
    Session session;
    Instant started;
    Instant last_use;
    bool Over(Instant now) const {
      return now - last_use >= kSessionIdle || now - started >= kSessionLifetime;
    }
  };
  void DropOver(Instant now);

  const MonotonicClock& clock_;
  std::mutex mutex_;
  std::map<std::string, Entry> by_hash_;  // keyed by the token's hash
};

class LoginLimiter {
 public:
  explicit LoginLimiter(const MonotonicClock& clock) : clock_(clock) {}

  // One attempt let in, counted against its name and its address.
  struct Attempt {
    std::string name;
    std::string address;
    Instant at;
  };

  // Whether this attempt may be checked now and, when it may, counted at once, in one step.
  // A refused attempt is not counted: guessing that stops is forgotten a minute later.
  std::optional<Attempt> Admit(std::string_view name, const std::string& address);
  // The password was right: the attempt no longer counts.
  void Succeeded(const Attempt& attempt);

 private:
  using Times = std::map<std::string, std::deque<Instant>, std::less<>>;
  static void Forget(std::deque<Instant>& times, Instant now);
  static bool Full(Times& times, std::string_view key, Instant now);
  static void Bound(Times& times, Instant now);
  static void TakeBack(Times& times, const std::string& key, Instant at);

  const MonotonicClock& clock_;
  std::mutex mutex_;
  Times by_name_;
  Times by_address_;
};

}  // namespace ferrow::admin::web
