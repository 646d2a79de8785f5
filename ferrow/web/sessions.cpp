/*
 * Keeps the console's sessions and limits its sign-in attempts, both in memory and each under its
 * own mutex. SessionStore hands out random tokens and finds a session again by hashing the token
 * it is shown; expired sessions go when they are used or when a new one starts. LoginLimiter keeps
 * the times of recent attempts by name and by address: Admit checks and counts, and Succeeded must
 * follow a right password to take the count back.
 */
#include "ferrow/web/sessions.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace ferrow::admin::web {
namespace {

constexpr std::size_t kTokenBytes = 32;
// A bound on the names and addresses remembered, so that a flood of them cannot fill the
// memory.
constexpr std::size_t kMaxKeys = 100000;
// The part of a typed name that is counted against: a supervisor's name is shorter.
constexpr std::size_t kNameKeyLength = 64;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
  // libsodium also writes a closing NUL, hence the extra character, which is then dropped.
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

std::string TokenHash(std::string_view token) {
  unsigned char hash[crypto_generichash_BYTES];
  crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(token.data()),
                     token.size(), nullptr, 0);
  return Hex(hash, sizeof hash);
}

}  // namespace

std::string RandomToken() {
  // A repeated call does no harm: it returns 1 when the library is already initialised, and only a
  // negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

bool SameSecret(std::string_view a, std::string_view b) {
  // The lengths are compared first, since sodium_memcmp reads the same number of bytes from both;
  // a difference in length therefore shows at once.
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SessionStore::Start(const std::string& supervisor, const std::string& entry) {
  const Instant now = clock_.Now();
  std::string token = RandomToken();
  const std::lock_guard lock(mutex_);
  // Sessions that nobody uses again are cleared here, so no timer is needed.
  DropOver(now);
  by_hash_[TokenHash(token)] = Entry{Session{supervisor, entry, RandomToken()}, now, now};
  return token;
}

std::optional<Session> SessionStore::Use(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const Instant now = clock_.Now();
  const std::string hash = TokenHash(token);
  const std::lock_guard lock(mutex_);
  const auto it = by_hash_.find(hash);
  if (it == by_hash_.end()) return std::nullopt;
  // Tested before last_use is renewed, otherwise an expired session would come back to life.
  if (it->second.Over(now)) {
    by_hash_.erase(it);
    return std::nullopt;
  }
  it->second.last_use = now;
  return it->second.session;
}

void SessionStore::End(std::string_view token) {
  const std::string hash = TokenHash(token);
  const std::lock_guard lock(mutex_);
  by_hash_.erase(hash);
}

void SessionStore::EndAllOf(std::string_view supervisor) {
  const std::lock_guard lock(mutex_);
  std::erase_if(by_hash_,
                [&](const auto& kv) { return kv.second.session.supervisor == supervisor; });
}

void SessionStore::DropOver(Instant now) {
  std::erase_if(by_hash_, [&](const auto& kv) { return kv.second.Over(now); });
}

void LoginLimiter::Forget(std::deque<Instant>& times, Instant now) {
  while (!times.empty() && now - times.front() >= kLoginWindow) times.pop_front();
}

// With attempts at 0, 1, 2, 3 and 4 s a key is full until 60 s, when the first is forgotten and
// four remain. A key with no times left is removed.
bool LoginLimiter::Full(Times& times, std::string_view key, Instant now) {
  const auto it = times.find(key);
  if (it == times.end()) return false;
  Forget(it->second, now);
  if (it->second.empty()) {
    times.erase(it);
    return false;
  }
  return it->second.size() >= static_cast<std::size_t>(kLoginAttempts);
}

void LoginLimiter::Bound(Times& times, Instant now) {
  if (times.size() < kMaxKeys) return;
  for (auto it = times.begin(); it != times.end();) {
    Forget(it->second, now);
    it = it->second.empty() ? times.erase(it) : std::next(it);
  }
}

void LoginLimiter::TakeBack(Times& times, const std::string& key, Instant at) {
  const auto it = times.find(key);
  if (it == times.end()) return;
  // One entry with this instant is removed; equal instants are interchangeable, so it does not
  // matter which.
  const auto counted = std::find(it->second.begin(), it->second.end(), at);
  if (counted != it->second.end()) it->second.erase(counted);
  if (it->second.empty()) times.erase(it);
}

std::optional<LoginLimiter::Attempt> LoginLimiter::Admit(std::string_view name,
                                                         const std::string& address) {
  const Instant now = clock_.Now();
  std::string name_key(name.substr(0, kNameKeyLength));
  const std::lock_guard lock(mutex_);
  // Both are checked before either is counted, so an attempt refused for its address adds nothing
  // against the name.
  if (Full(by_name_, name_key, now) || Full(by_address_, address, now)) return std::nullopt;
  Bound(by_name_, now);
  Bound(by_address_, now);
  by_name_[name_key].push_back(now);
  by_address_[address].push_back(now);
  return Attempt{std::move(name_key), address, now};
}

void LoginLimiter::Succeeded(const Attempt& attempt) {
  const std::lock_guard lock(mutex_);
  TakeBack(by_name_, attempt.name, attempt.at);
  TakeBack(by_address_, attempt.address, attempt.at);
}

}  // namespace ferrow::admin::web
