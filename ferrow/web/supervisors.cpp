/*
 * Keeps the supervisors file and checks passwords against it. Each call reads the file afresh, so
 * a change made by another process is seen by the next call. Changes hold a lock on the directory
 * while they read the entries, alter them in memory and write the whole list to a new file that is
 * renamed over the old one. Readers take no lock, because the rename shows them either the old
 * file or the new one.
 */
#include "ferrow/web/supervisors.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

#include "ferrow/data/data_files.h"
#include "ferrow/data/file_io.h"

namespace ferrow::admin::web {
namespace {

constexpr std::size_t kMaxNameLength = 32;
constexpr mode_t kOwnerOnly = 0600;

std::error_code LastError() { return {errno, std::generic_category()}; }

bool NameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
         c == '-' || c == '_' || c == '@';
}

void EnsureSodium() {
  if (sodium_init() < 0) Fail("libsodium cannot be initialised");
}

std::string HashPassword(std::string_view password) {
  char hash[crypto_pwhash_STRBYTES];
  // The result is zero-terminated text holding the salt and the cost settings beside the hash, so
  // verifying needs nothing else stored. The salt is random: hashing one password twice gives two
  // different texts.
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    Fail("not enough memory to hash the password");
  }
  return hash;
}

// A digest of an entry's hash: it names the entry without being the hash.
std::string EntryDigest(const std::string& hash) {
  unsigned char digest[crypto_generichash_BYTES];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(hash.data()),
                     hash.size(), nullptr, 0);
  // Two hex digits a byte and the closing zero: a digest of 32 bytes takes 65 characters.
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

void SyncDirectory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);  // best effort: some file systems refuse it
  ::close(fd);
}

// The data directory locked against a second `supervisor add` or `remove` at the same time,
// which would otherwise replace the file with one that lacks the first one's change.
class DirectoryLock {
 public:
  // Locks the directory and not the file: Write renames a new file into place, so a lock on the
  // old one would no longer keep a second writer out.
  explicit DirectoryLock(const std::filesystem::path& dir)
      : fd_(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0) Fail(FileMessage(dir, "cannot open the directory", LastError()));
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      // Saved before close, which may change errno. The destructor does not run when the
      // constructor throws, so the descriptor is closed here.
      const auto ec = LastError();
      ::close(fd_);
      Fail(FileMessage(dir, "cannot lock the directory", ec));
    }
  }
  ~DirectoryLock() { ::close(fd_); }
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

 private:
  int fd_;
};

}  // namespace

std::string NameProblem(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameLength) {
    return "a supervisor's name has 1 to 32 characters";
  }
  // This also keeps out tabs and line breaks, on which the format of the file relies.
  if (!std::all_of(name.begin(), name.end(), NameCharacter)) {
    return "a supervisor's name holds only letters, digits and . - _ @";
  }
  return "";
}

std::string PasswordProblem(std::string_view password) {
  if (password.size() < kMinPasswordLength) return "the password needs at least 8 characters";
  if (password.size() > kMaxPasswordLength) return "the password has more than 1024 characters";
  return "";
}

Supervisors::Supervisors(const std::filesystem::path& data_dir)
    : file_(data_dir / kSupervisorsFileName) {
  EnsureSodium();
}

std::vector<Supervisors::Entry> Supervisors::Read() const {
  std::vector<Entry> entries;
  std::ifstream in(file_);
  if (!in) {
    std::error_code ec;
    // No file yet means no supervisors: the first Add starts from this empty list and Write
    // creates the file.
    if (!std::filesystem::exists(file_, ec)) return entries;
    Fail(FileMessage(file_, "cannot open", LastError()));
  }
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    const auto tab = line.find('\t');
    if (tab == std::string::npos) {
      // A malformed line stops the whole read; if it were skipped, the next Write would drop it
      // for good.
      Fail(FileMessage(file_, "line " + std::to_string(n) + " is not NAME, a tab and a hash"));
    }
    entries.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  // The loop ends alike at the end of the file and on a read error; without this test a partial
  // list could pass for the whole and be written back.
  if (in.bad()) Fail(FileMessage(file_, "cannot read it", LastError()));
  return entries;
}

void Supervisors::Write(const std::vector<Entry>& entries) const {
  std::string text;
  for (const Entry& e : entries) text += e.name + "\t" + e.hash + "\n";
  auto temp = file_;
  // Placed beside the target, since rename replaces a file atomically only within one file system.
  temp += ".new-" + std::to_string(::getpid());
  ::unlink(temp.c_str());  // a leftover of an interrupted run
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kOwnerOnly);
  if (fd < 0) Fail(FileMessage(temp, "cannot create it", LastError()));
  std::error_code ec = PwriteFully(
      fd, 0, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // The mode is set again in case a umask took bits the file needs; none are added.
  if (!ec && ::fchmod(fd, kOwnerOnly) != 0) ec = LastError();
  // The contents reach the disk before the final name points to them; otherwise a crash could
  // leave an incomplete file under that name.
  if (!ec && ::fsync(fd) != 0) ec = LastError();
  ::close(fd);
  if (!ec && ::rename(temp.c_str(), file_.c_str()) != 0) ec = LastError();
  if (ec) {
    ::unlink(temp.c_str());
    Fail(FileMessage(file_, "cannot write it", ec));
  }
  SyncDirectory(file_.parent_path());
}

void Supervisors::Add(std::string_view name, std::string_view password) const {
  if (const auto problem = NameProblem(name); !problem.empty()) BadUsage(problem);
  if (const auto problem = PasswordProblem(password); !problem.empty()) BadUsage(problem);
  const std::string hash = HashPassword(password);  // before the lock: it takes a while
  // Held from the read to the rename, so that the list checked for duplicates is the one replaced.
  const DirectoryLock lock(file_.parent_path());
  std::vector<Entry> entries = Read();
  for (const Entry& e : entries) {
    if (e.name == name) Fail("the supervisor " + std::string(name) + " exists already");
  }
  entries.push_back({std::string(name), hash});
  Write(entries);
}

void Supervisors::Remove(std::string_view name) const {
  const DirectoryLock lock(file_.parent_path());
  std::vector<Entry> entries = Read();
  const auto gone = std::remove_if(entries.begin(), entries.end(),
                                   [&](const Entry& e) { return e.name == name; });
  if (gone == entries.end()) Fail("there is no supervisor " + std::string(name));
  entries.erase(gone, entries.end());
  Write(entries);
}

std::vector<std::string> Supervisors::Names() const {
  std::vector<std::string> names;
  for (const Entry& e : Read()) names.push_back(e.name);
  return names;
}

void Supervisors::ChangePassword(std::string_view name, std::string_view password) const {
  if (const auto problem = PasswordProblem(password); !problem.empty()) BadUsage(problem);
  const std::string hash = HashPassword(password);  // before the lock: it takes a while
  const DirectoryLock lock(file_.parent_path());
  std::vector<Entry> entries = Read();
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
  if (it == entries.end()) Fail("there is no supervisor " + std::string(name));
  it->hash = hash;
  Write(entries);
}

std::optional<std::string> Supervisors::EntryOf(std::string_view name) const {
  for (const Entry& e : Read()) {
    if (e.name == name) return EntryDigest(e.hash);
  }
  return std::nullopt;
}

bool Supervisors::Exists(std::string_view name) const {
  const auto entries = Read();
  return std::any_of(entries.begin(), entries.end(),
                     [&](const Entry& e) { return e.name == name; });
}

const std::string& Supervisors::DecoyHash() const {
  // Hashes once even when several threads verify together; if hashing throws, the next call tries
  // again.
  std::call_once(decoy_once_,
                 [this] { decoy_hash_ = HashPassword("not a supervisor's password"); });
  return decoy_hash_;
}

bool Supervisors::Verify(std::string_view name, std::string_view password) const {
  return VerifiedEntry(name, password).has_value();
}

std::optional<std::string> Supervisors::VerifiedEntry(std::string_view name,
                                                      std::string_view password) const {
  // Decided by the password alone, before any lookup, so this quick refusal tells nothing about
  // the name.
  if (password.size() > kMaxPasswordLength) return std::nullopt;
  const auto entries = Read();
  const auto it =
      std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
  const std::string& hash = it == entries.end() ? DecoyHash() : it->hash;
  const bool matches =
      crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  // Both tests are needed: the decoy's own password matches the decoy hash, yet there is no entry
  // behind it.
  if (!matches || it == entries.end()) return std::nullopt;
  // Taken from the entry just verified and not from a new read, so a password changed meanwhile
  // cannot lend its digest to this sign-in.
  return EntryDigest(it->hash);
}

}  // namespace ferrow::admin::web
