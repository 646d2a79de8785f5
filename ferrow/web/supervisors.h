// The supervisors who may sign in to the web console: the file `supervisors` in the data
// directory, one line per supervisor, the name, a tab and the password's Argon2id hash as
// libsodium's crypto_pwhash_str writes it. The file is only ever replaced whole (a new file of
// mode 0600 renamed into place), so that no reader sees half of it; the password itself is
// never stored, shown or logged.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::admin::web {

inline constexpr const char* kSupervisorsFileName = "supervisors";
inline constexpr std::size_t kMinPasswordLength = 8;
inline constexpr std::size_t kMaxPasswordLength = 1024;

// Why a name or password is refused; empty when it is fine.
std::string NameProblem(std::string_view name);
std::string PasswordProblem(std::string_view password);

class Supervisors {
 public:
  explicit Supervisors(const std::filesystem::path& data_dir);

  const std::filesystem::path& File() const { return file_; }

  // Throws AdminError: bad usage for a refused name or password, failed when the name is taken
  // or the file cannot be written.
  void Add(std::string_view name, std::string_view password) const;
  // Throws AdminError when the name is not there or the file cannot be written.
  void Remove(std::string_view name) const;
  // A new password for a supervisor there already; like Add, it throws AdminError.
  void ChangePassword(std::string_view name, std::string_view password) const;
  // The names, in the file's order; none when there is no file.
  std::vector<std::string> Names() const;
  bool Exists(std::string_view name) const;

  // Whether the password is this supervisor's. An unknown name costs a verification as well,
  // so that the time taken does not tell whether the name exists.
  bool Verify(std::string_view name, std::string_view password) const;
  // The same, giving the entry the password matched (see EntryOf).
  std::optional<std::string> VerifiedEntry(std::string_view name, std::string_view password) const;
  // Who this supervisor's entry is now: a digest of its hash, whose salt is new with every
  // add and every new password, so that a session bound to it ends when the entry is removed,
  // added anew or given a new password. nullopt when the name is not there.
  std::optional<std::string> EntryOf(std::string_view name) const;

 private:
  struct Entry {
    std::string name;
    std::string hash;
  };
  std::vector<Entry> Read() const;
  void Write(const std::vector<Entry>& entries) const;

  const std::string& DecoyHash() const;

  std::filesystem::path file_;
  mutable std::once_flag decoy_once_;
  mutable std::string decoy_hash_;  // verified against for unknown names, made when first needed
};

}  // namespace ferrow::admin::web
