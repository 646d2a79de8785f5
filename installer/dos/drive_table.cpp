// Parsing and formatting of the drive table, and loading it (from INSTALLER_DRIVES, else
// the host's mounts).
// A line is whitespace-separated words: the letter with its colon, the kind, then roots
// (absolute paths) and options (name=value) in any order.
#include "installer/dos/drive_table.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "installer/dos/host_mounts.h"
#include "installer/dos/table_words.h"

namespace dos {
namespace {

// Converts the drive table between its text form and its form in memory. Loading takes the host's
// mounts or reads the named file whole, and the parser then fills one slot per drive letter and
// stops at the first bad line. Parsing and formatting look kinds up in the same array, so they
// agree on the words. Errors travel as message text, empty on success; the line number is added by
// the text parser and the file name by the loader.
struct KindInfo {
  DriveKind kind;
  std::string_view name;
  std::int32_t floppy_size;  // 0 for a drive that is not a floppy
};

// Each DriveKind needs a row: Info falls back to the first one, so a kind without a row would pass
// for a 360K floppy. A non-zero size is what makes a kind a floppy.
constexpr KindInfo kKinds[] = {
    {DriveKind::kFloppy360K, "floppy-360K", 362496},
    {DriveKind::kFloppy720K, "floppy-720K", 730112},
    {DriveKind::kFloppy1200K, "floppy-1.2M", 1213952},
    {DriveKind::kFloppy1440K, "floppy-1.44M", 1457664},
    {DriveKind::kFloppy2880K, "floppy-2.88M", 2915328},
    {DriveKind::kFixed, "fixed", 0},
    {DriveKind::kRemote, "remote", 0},
};

const KindInfo& Info(DriveKind kind) {
  for (const KindInfo& info : kKinds) {
    if (info.kind == kind) return info;
  }
  return kKinds[0];
}

// Characters that would split a word or start a comment are written as octal escapes.
bool NeedsEscape(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\' || c == '#';
}

// Each escape has three octal digits: a space (32) becomes \040 and a backslash (92) becomes \134.
std::string Escape(std::string_view root) {
  std::string out;
  for (char c : root) {
    if (NeedsEscape(c)) {
      unsigned value = static_cast<unsigned char>(c);
      out += '\\';
      out += static_cast<char>('0' + (value >> 6));
      out += static_cast<char>('0' + ((value >> 3) & 7));
      out += static_cast<char>('0' + (value & 7));
    } else {
      out += c;
    }
  }
  return out;
}

template <typename T>
std::optional<T> ParseNumber(std::string_view text) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: "12x" stops early and is refused, as is a figure too large
  // for T.
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// What a message shows of a word of the table: its first 80 characters, so that a line of
// a megabyte does not fill the terminal.
constexpr std::size_t kMaxEcho = 80;
std::string Echo(std::string_view word) {
  if (word.size() <= kMaxEcho) return std::string(word);
  return std::string(word.substr(0, kMaxEcho)) + "...";
}

// The drive number of "A:" (either case), or 0.
int ParseLetter(std::string_view word) {
  if (word.size() != 2 || word[1] != ':') return 0;
  char c = word[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (c < 'A' || c > 'Z') return 0;
  // 'C' gives 67 - 65 + 1 = 3. Numbers start at 1, which leaves 0 free for failure; the table's
  // slot is the number less one.
  return c - 'A' + 1;
}

// Applies one name=value option; an error message, or empty.
std::string ApplyOption(std::string_view word, DriveEntry& entry) {
  // The word must hold a '=', which ParseLine checks. Without one, eq + 1 would wrap to 0 and the
  // value would be the whole word.
  std::size_t eq = word.find('=');
  std::string_view name = word.substr(0, eq);
  std::string_view value = word.substr(eq + 1);
  if (name == "fats") {
    auto fats = ParseNumber<int>(value);
    if (!fats || *fats < 0 || *fats > 255) {
      return "fats= needs a number from 0 to 255, not \"" + Echo(value) + "\"";
    }
    entry.fats = *fats;
    return {};
  }
  if (name == "free") {
    // Read as unsigned 64-bit, so a figure beyond the DOS limit is capped below instead of
    // refused; a negative one is refused.
    auto bytes = ParseNumber<std::uint64_t>(value);
    if (!bytes) return "free= needs a number of bytes, not \"" + Echo(value) + "\"";
    // DOS cannot report more than its largest figure.
    entry.free = static_cast<std::int32_t>(std::min<std::uint64_t>(*bytes, kMaxDosBytes));
    return {};
  }
  return "unknown option \"" + Echo(name) + "\" (options are fats= and free=)";
}

// Parses one line that is not blank or a comment into table; an error message, or empty.
std::string ParseLine(std::string_view line, DriveTable& table) {
  // The line must hold at least one word, as words[0] is read unchecked; ParseDriveTable skips
  // blank lines first.
  std::vector<std::string_view> words = SplitWords(line);
  int drive = ParseLetter(words[0]);
  if (drive == 0) {
    return "\"" + Echo(words[0]) + "\" is not a drive letter with its colon (A: to Z:)";
  }
  if (table.drives[drive - 1]) return "drive " + Echo(words[0]) + " is listed twice";
  if (words.size() < 2) return "drive " + Echo(words[0]) + " has no kind";
  auto kind = DriveKindFromName(words[1]);
  if (!kind) {
    return "unknown kind \"" + Echo(words[1]) +
           "\" (kinds: floppy-360K, floppy-720K, floppy-1.2M, floppy-1.44M, floppy-2.88M, "
           "fixed, remote)";
  }
  DriveEntry entry;
  entry.kind = *kind;
  for (std::size_t i = 2; i < words.size(); ++i) {
    std::string_view word = words[i];
    // The slash is tested first so that a path such as "/mnt/a=b" is a root and not an option.
    if (word[0] != '/' && word.find('=') != std::string_view::npos) {
      if (std::string error = ApplyOption(word, entry); !error.empty()) return error;
      continue;
    }
    if (word[0] != '/') return "root \"" + Echo(word) + "\" is not an absolute path";
    // Unescaping comes after the split into words, so the space in "/mnt/my\040disk" does not
    // break the root in two.
    auto root = UnescapeOctal(word);
    if (!root) return "root \"" + Echo(word) + "\" has a bad \\ escape";
    entry.roots.push_back(*root);
  }
  if (entry.roots.empty()) return "drive " + Echo(words[0]) + " has no root directory";
  if (entry.roots.size() > 1 && !IsFloppy(entry.kind)) {
    return "only a floppy drive can have several roots (disks)";
  }
  // The slot is filled only after every check has passed, so a refused line leaves the table as it
  // was.
  table.drives[drive - 1] = std::move(entry);
  return {};
}

}  // namespace

std::string_view DriveKindName(DriveKind kind) { return Info(kind).name; }

// The match is exact, case included: "Fixed" is not a kind.
std::optional<DriveKind> DriveKindFromName(std::string_view name) {
  for (const KindInfo& info : kKinds) {
    if (info.name == name) return info.kind;
  }
  return std::nullopt;
}

bool IsFloppy(DriveKind kind) { return Info(kind).floppy_size != 0; }

std::optional<std::int32_t> FloppySize(DriveKind kind) {
  // Keeps the 0 that marks other kinds from passing for a capacity.
  if (!IsFloppy(kind)) return std::nullopt;
  return Info(kind).floppy_size;
}

const DriveEntry* DriveTable::Find(int drive) const {
  // The range is tested before the slot is indexed. Drive 0, the current drive in DOS calls, finds
  // nothing here, so a caller must turn it into a real number first.
  if (drive < 1 || drive > 26 || !drives[drive - 1]) return nullptr;
  return &*drives[drive - 1];
}

DriveEntry* DriveTable::Find(int drive) {
  if (drive < 1 || drive > 26 || !drives[drive - 1]) return nullptr;
  return &*drives[drive - 1];
}

bool DriveTable::Empty() const {
  for (const auto& d : drives) {
    if (d) return false;
  }
  return true;
}

ParsedDriveTable ParseDriveTable(std::string_view text) {
  DriveTable table;
  int number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines count too, so the number in a message is the line's place in the
    // file.
    ++number;
    std::vector<std::string_view> words = SplitWords(line);
    if (words.empty() || words[0][0] == '#') continue;
    // A NUL inside a root would end the path early once it is passed to the host as a C string.
    // Comment lines are skipped before this test and may hold one.
    if (line.find('\0') != std::string_view::npos) {
      return {std::nullopt, {number, "the line holds a NUL byte"}};
    }
    if (std::string error = ParseLine(line, table); !error.empty()) {
      return {std::nullopt, {number, error}};
    }
  }
  if (table.Empty()) return {std::nullopt, {0, "the table lists no drive"}};
  return {std::move(table), {}};
}

std::string FormatDriveTable(const DriveTable& table) {
  std::string out = "# letter  kind  root(s)  options\n";
  for (int drive = 1; drive <= 26; ++drive) {
    const DriveEntry* entry = table.Find(drive);
    if (!entry) continue;
    out += static_cast<char>('A' + drive - 1);
    out += ": ";
    out += DriveKindName(entry->kind);
    for (std::size_t i = 0; i < entry->roots.size(); ++i) {
      out += ' ';
      // Starts at the inserted disk and wraps around: roots a, b, c with inserted 1 are written b,
      // c, a, which keeps their cyclic order.
      out += Escape(entry->roots[(entry->inserted + i) % entry->roots.size()]);
    }
    if (entry->fats != kDefaultFats) out += " fats=" + std::to_string(entry->fats);
    // Tests whether a figure is set, not its value, so free=0 is written too.
    if (entry->free) out += " free=" + std::to_string(*entry->free);
    out += '\n';
  }
  return out;
}

ParsedDriveTable LoadDriveTable(const char* drives_file) {
  // Only a null pointer selects the mounts. A named file that cannot be opened is an error, with
  // no fallback to them.
  if (drives_file == nullptr) {
    return {DriveTableFromHostMounts(), {}};
  }
  std::string name = drives_file;
  std::ifstream in(name, std::ios::binary);
  if (!in) {
    return {std::nullopt, {0, "INSTALLER_DRIVES names \"" + name + "\", which cannot be read"}};
  }
  std::stringstream text;
  // An empty file inserts nothing and merely sets the stream's fail bit; the parser then gets
  // empty text and reports that no drive is listed.
  text << in.rdbuf();
  ParsedDriveTable parsed = ParseDriveTable(text.str());
  if (!parsed.table) {
    std::string where = name;
    if (parsed.error.line > 0) where += ", line " + std::to_string(parsed.error.line);
    parsed.error.message = where + ": " + parsed.error.message;
  }
  return parsed;
}

}  // namespace dos
