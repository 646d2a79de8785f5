// Hashes with libsodium's crypto_pwhash_str (Argon2id, as the web console's supervisors):
// the interactive limits (64 MiB, two passes) take about 0.06 s a check here, within the
// quarter of a second a worker may wait (bench/pin_bench.cpp).
#include "ferrow/data/pins.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ferrow/data/data_files.h"

namespace ferrow {
namespace {

constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
constexpr mode_t kPinFileMode = 0660;
constexpr char kSeparator = '\t';

bool SodiumReady() {
  // sodium_init is safe to call more than once; it only fails without a random source.
  return sodium_init() >= 0;
}

}  // namespace

bool IsValidPin(std::string_view pin) {
  return pin.size() >= kShortestPin && pin.size() <= kLongestPin &&
         std::all_of(pin.begin(), pin.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<std::string> HashPin(std::string_view pin) {
  if (!IsValidPin(pin) || !SodiumReady()) return std::nullopt;
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, pin.data(), pin.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0)
    return std::nullopt;
  return std::string(hash);
}

bool PinMatches(const std::string& hash, std::string_view pin) {
  return SodiumReady() && crypto_pwhash_str_verify(hash.c_str(), pin.data(), pin.size()) == 0;
}

PinWipe::~PinWipe() {
  if (pin_ == nullptr) return;
  // The whole buffer, past the end of the text too: a shorter text may have replaced a longer.
  pin_->resize(pin_->capacity());
  sodium_memzero(pin_->data(), pin_->size());
  pin_->clear();
}

PinTable ReadPins(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  PinTable table;
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec) && !ec) return table;
    throw std::runtime_error(file.string() + ": cannot read it");
  }
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::size_t tab = line.find(kSeparator);
    if (tab == 0 || tab == std::string::npos || line.size() == tab + 1)
      throw std::runtime_error(file.string() + ": line " + std::to_string(number) +
                               " is not a number, a tab and a PIN's hash");
    table[line.substr(0, tab)] = line.substr(tab + 1);
  }
  if (in.bad()) throw std::runtime_error(file.string() + ": cannot read it");
  return table;
}

void WritePins(const std::filesystem::path& file, const PinTable& table) {
  std::ostringstream text;
  for (const auto& [number, hash] : table) {
    if (number.find_first_of("\t\r\n") != std::string::npos)
      throw std::runtime_error("an employee number with a tab or a line end cannot have a PIN");
    text << number << kSeparator << hash << '\n';
  }
  const std::string bytes = text.str();
  admin::NewFile staged(file, ".new-" + std::to_string(::getpid()));
  staged.Write(0, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  staged.TakeOwnershipOf(file);
  staged.SetMode(kPinFileMode);
  staged.Flush();
  staged.RenameOver(file);
}

}  // namespace ferrow
