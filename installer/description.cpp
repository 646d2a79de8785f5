// Reading INSTALL.DAT: a small text-file reader over a DOS handle (buffered reads, the
// end at the physical end or at the first Ctrl-Z, CR as the line end with one LF after
// it swallowed), and the two kinds of setting read through it, texts and numbers.
#include "installer/description.h"

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "installer/runtime/runtime_error.h"

namespace installer {
namespace {

constexpr runtime::CodeLocation kOpenFailed{kSegmentDescription, 0x0010};
constexpr runtime::CodeLocation kReadFailed{kSegmentDescription, 0x0020};
constexpr runtime::CodeLocation kCloseFailed{kSegmentDescription, 0x0030};
constexpr runtime::CodeLocation kBadNumber{kSegmentDescription, 0x0040};

constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCtrlZ = 0x1A;
constexpr std::uint8_t kLastBlank = 0x20;  // a number skips every byte up to this one
constexpr std::size_t kMaxText = 255;
constexpr std::size_t kMaxNumberWord = 32;
constexpr std::size_t kReadBlock = 128;

// A text file open for reading, seen one byte at a time.
class TextReader {
 public:
  TextReader(dos::Dos& dos, int handle) : dos_(dos), handle_(handle) {}

  // True at the physical end of the file or at a Ctrl-Z.
  bool AtEnd() { return !Peek().has_value(); }

  std::optional<std::uint8_t> Peek() {
    if (ended_) return std::nullopt;
    if (pos_ == len_ && !Fill()) return std::nullopt;
    if (block_[pos_] == kCtrlZ) {
      ended_ = true;
      return std::nullopt;
    }
    return block_[pos_];
  }

  // The next byte, consumed; nullopt at the end.
  std::optional<std::uint8_t> Next() {
    auto byte = Peek();
    if (byte) ++pos_;
    return byte;
  }

  // Skips the rest of the line: through its CR and one LF right after it.
  void SkipLine() {
    while (auto byte = Next()) {
      if (*byte == kCr) {
        if (Peek() == kLf) ++pos_;
        return;
      }
    }
  }

 private:
  bool Fill() {
    auto got = dos_.Read(handle_, block_);
    if (!got.Ok()) runtime::RunTimeStop(got.error, kReadFailed);
    pos_ = 0;
    len_ = got.value;
    if (len_ == 0) ended_ = true;
    return len_ > 0;
  }

  dos::Dos& dos_;
  int handle_;
  std::array<std::uint8_t, kReadBlock> block_{};
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;
};

// The line up to its end, at most 255 bytes of it; the reader then stands at the line end
// (or inside a longer line).
std::string ReadText(TextReader& in) {
  std::string text;
  while (text.size() < kMaxText) {
    auto byte = in.Peek();
    if (!byte || *byte == kCr) break;
    text.push_back(static_cast<char>(*byte));
    in.Next();
  }
  return text;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The value of a number word: an optional sign, then decimal digits (a magnitude of at
// most 2147483647) or "$" and hexadecimal digits that fit in 32 bits.
std::optional<std::int32_t> ParseNumberWord(std::string_view word) {
  bool negative = false;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) {
    negative = word.front() == '-';
    word.remove_prefix(1);
  }
  const bool hex = !word.empty() && word.front() == '$';
  if (hex) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  const std::uint32_t base = hex ? 16 : 10;
  const std::uint32_t limit = hex ? 0xFFFFFFFFu : 2147483647u;
  std::uint32_t magnitude = 0;
  for (char c : word) {
    const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
    if (digit < 0) return std::nullopt;
    if (magnitude > (limit - static_cast<std::uint32_t>(digit)) / base) return std::nullopt;
    magnitude = magnitude * base + static_cast<std::uint32_t>(digit);
  }
  // Hexadecimal figures from 80000000h up stand for negative values, as 32-bit words do.
  const std::uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<std::int32_t>(bits);
}

// Skips every byte up to 20h, then reads one word as a whole number; 0 when the file ends
// first. A word that is not a whole number in range stops the installer with error 106.
std::int32_t ReadNumber(TextReader& in) {
  while (auto byte = in.Peek()) {
    if (*byte > kLastBlank) break;
    in.Next();
  }
  std::string word;
  for (auto byte = in.Peek(); byte && *byte > kLastBlank; byte = in.Peek()) {
    if (word.size() < kMaxNumberWord) word.push_back(static_cast<char>(*byte));
    in.Next();
  }
  if (word.empty()) return 0;
  auto value = ParseNumberWord(word);
  if (!value) runtime::RunTimeStop(runtime::kRunTimeInvalidNumber, kBadNumber);
  return *value;
}

void ReadSettings(TextReader& in, InstallDescription& d) {
  // Each setting is read only when the file has not ended before it; the rest of its line
  // is skipped after it.
  auto text = [&in](std::string& field) {
    if (in.AtEnd()) return;
    field = ReadText(in);
    in.SkipLine();
  };
  auto number = [&in](auto& field) {
    if (in.AtEnd()) return;
    // Disk counts keep the low 8 bits of what was read.
    field = static_cast<std::remove_reference_t<decltype(field)>>(ReadNumber(in));
    in.SkipLine();
  };
  text(d.FooterText);
  text(d.TitleText);
  number(d.DiskCount35);
  number(d.DiskCount525);
  number(d.SpaceNeeded);
  text(d.TargetDir);
  text(d.StartCommand);
  text(d.PostInstallProgram);
}

}  // namespace

bool ReadDescription(dos::Dos& dos, char source_drive, InstallDescription& description) {
  std::string path{source_drive};
  path += ":\\";
  path += kDescriptionFileName;

  dos::SearchRec rec;
  if (dos.FindFirst(path, dos::kAttrArchive, rec) != dos::kErrorNone) return false;

  auto opened = dos.Open(path, dos::OpenMode::kRead);
  if (!opened.Ok()) runtime::RunTimeStop(opened.error, kOpenFailed);

  InstallDescription read = description;
  TextReader in(dos, opened.value);
  ReadSettings(in, read);

  if (int error = dos.Close(opened.value); error != dos::kErrorNone) {
    runtime::RunTimeStop(error, kCloseFailed);
  }
  description = std::move(read);
  return true;
}

}  // namespace installer
