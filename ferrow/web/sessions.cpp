#include "ferrow/web/sessions.h"

#include <sodium.h>

#include <stdexcept>

namespace ferrow::admin::web {
namespace {

constexpr std::size_t kTokenBytes = 32;
// A bound on the addresses remembered, so that a flood of addresses cannot fill the memory.
constexpr std::size_t kMaxAddresses = 100000;

std::string Hex(const unsigned char* bytes, std::size_t size) {
  std::string hex(size * 2 + 1, '\0');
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
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
  unsigned char bytes[kTokenBytes];
  randombytes_buf(bytes, sizeof bytes);
  return Hex(bytes, sizeof bytes);
}

bool SameSecret(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string SessionStore::Start(const std::string& supervisor) {
  const Instant now = clock_.Now();
  std::string token = RandomToken();
  const std::lock_guard lock(mutex_);
  DropIdle(now);
  by_hash_[TokenHash(token)] = Entry{Session{supervisor, RandomToken()}, now};
  return token;
}

std::optional<Session> SessionStore::Use(std::string_view token) {
  if (token.empty()) return std::nullopt;
  const Instant now = clock_.Now();
  const std::string hash = TokenHash(token);
  const std::lock_guard lock(mutex_);
  const auto it = by_hash_.find(hash);
  if (it == by_hash_.end()) return std::nullopt;
  if (now - it->second.last_use >= kSessionIdle) {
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

void SessionStore::DropIdle(Instant now) {
  std::erase_if(by_hash_, [&](const auto& kv) { return now - kv.second.last_use >= kSessionIdle; });
}

void LoginLimiter::Forget(std::deque<Instant>& times, Instant now) const {
  while (!times.empty() && now - times.front() >= kLoginWindow) times.pop_front();
}

bool LoginLimiter::Allowed(const std::string& address) {
  const Instant now = clock_.Now();
  const std::lock_guard lock(mutex_);
  const auto it = failures_.find(address);
  if (it == failures_.end()) return true;
  Forget(it->second, now);
  if (it->second.empty()) {
    failures_.erase(it);
    return true;
  }
  return it->second.size() < static_cast<std::size_t>(kLoginAttempts);
}

void LoginLimiter::Failed(const std::string& address) {
  const Instant now = clock_.Now();
  const std::lock_guard lock(mutex_);
  if (failures_.size() >= kMaxAddresses) {
    for (auto it = failures_.begin(); it != failures_.end();) {
      Forget(it->second, now);
      it = it->second.empty() ? failures_.erase(it) : std::next(it);
    }
  }
  auto& times = failures_[address];
  Forget(times, now);
  times.push_back(now);
}

}  // namespace ferrow::admin::web
