// Journal lines are composed by nlohmann::ordered_json (members in the order given) and
// checked on their raw text: the hash covers the bytes as written, never a re-serialisation.
#include "ferrow/journal/journal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/file_io.h"

namespace ferrow {
namespace {

constexpr std::string_view kHashMember = ",\"hash\":\"";
constexpr std::string_view kLineEnd = "\"}";
constexpr std::size_t kMaxWriterName = 64;
constexpr std::size_t kTailChunk = 4096;
// The chunks grow to this, so that a long last line (a pay period's approval) takes few reads.
constexpr std::size_t kLargestTailChunk = std::size_t{1} << 20;
constexpr std::size_t kAtLength = 25;       // 2026-12-31T23:59:59+01:00
constexpr std::size_t kFractionLength = 4;  // .250, milliseconds
constexpr std::size_t kSecondsEnd = 19;     // where the fraction or the offset begins
constexpr int kMillisecondsPerHundredth = 10;

bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The text before `,"hash"` and the hash of a line, when the line ends in a hash member.
struct SplitLine {
  std::string_view body;
  std::string_view hash;
};
// The deepest any event nests: an edit's changes, objects in an array in the event. A line
// nested deeper is no event; refused before it is parsed, it stops neither this reader (whose
// parser recurses) nor a head office that stores the line.
constexpr int kMaxEventNesting = 3;

// Whether the brackets of a JSON text, outside its strings, nest deeper than kMaxEventNesting.
bool NestedTooDeep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      if (++depth > kMaxEventNesting) return true;
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

std::optional<SplitLine> SplitAtHash(std::string_view line) {
  const std::size_t at = line.rfind(kHashMember);
  if (at == std::string_view::npos) return std::nullopt;
  const std::string_view rest = line.substr(at + kHashMember.size());
  if (rest.size() != kHashHexLength + kLineEnd.size() || !rest.ends_with(kLineEnd))
    return std::nullopt;
  const std::string_view hash = rest.substr(0, kHashHexLength);
  if (!IsLowerHex(hash)) return std::nullopt;
  return SplitLine{line.substr(0, at), hash};
}

bool WriteFully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ReadAt(int fd, char* out, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t n = ::pread(fd, out, size, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the file shrank under our lock: not ours to explain
      return false;
    }
    out += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Where the chain of a file stands: the last whole line's seq and hash, and whether an
// unfinished line follows it.
struct Tail {
  std::uint64_t seq = 0;
  std::string hash{kGenesisHash};
  bool unfinished = false;
};

// Reads the file backwards from `size` in chunks until it holds the last whole line.
std::optional<std::string> LastWholeLine(int fd, off_t size, bool& unfinished) {
  std::string back;  // the file's last bytes, read so far
  off_t start = size;
  std::size_t line_end = std::string::npos;  // of the last whole line, in `back`
  while (true) {
    if (line_end == std::string::npos) line_end = back.rfind('\n');
    if (line_end != std::string::npos) {
      const std::size_t line_start =
          line_end == 0 ? std::string::npos : back.rfind('\n', line_end - 1);
      if (line_start != std::string::npos || start == 0) {
        unfinished = line_end + 1 != back.size();
        const std::size_t from = line_start == std::string::npos ? 0 : line_start + 1;
        return back.substr(from, line_end - from);
      }
    } else if (start == 0) {
      unfinished = !back.empty();
      return std::string{};  // no whole line at all
    }
    // A last line longer than any event is not one of ours: the writer refuses to guess its chain.
    if (back.size() > kMaxJournalLineBytes) {
      errno = EFBIG;
      return std::nullopt;
    }
    const std::size_t chunk = std::min<std::size_t>(
        std::clamp(back.size(), kTailChunk, kLargestTailChunk), static_cast<std::size_t>(start));
    start -= static_cast<off_t>(chunk);
    std::string more(chunk, '\0');
    if (!ReadAt(fd, more.data(), chunk, start)) return std::nullopt;
    if (line_end != std::string::npos) line_end += chunk;
    back.insert(0, more);
  }
}

AppendResult Failure(std::string what, std::error_code error) {
  AppendResult r;
  r.status = AppendStatus::kFailed;
  r.error = error;
  r.what = std::move(what);
  return r;
}

std::optional<Tail> ReadTail(int fd, off_t size, AppendResult& failure) {
  Tail tail;
  if (size == 0) return tail;
  const std::optional<std::string> line = LastWholeLine(fd, size, tail.unfinished);
  if (!line) {
    failure = Failure("cannot read its last line", ErrnoError());
    return std::nullopt;
  }
  if (line->empty()) return tail;  // only an unfinished first line: the chain starts afresh
  const std::optional<SplitLine> split = SplitAtHash(*line);
  const nlohmann::json event =
      NestedTooDeep(*line) ? nlohmann::json() : nlohmann::json::parse(*line, nullptr, false);
  if (!split || !event.is_object() || !event.contains("seq") ||
      !event["seq"].is_number_unsigned()) {
    failure = Failure("its last line is not a journal event",
                      std::make_error_code(std::errc::illegal_byte_sequence));
    return std::nullopt;
  }
  tail.seq = event["seq"].get<std::uint64_t>();
  tail.hash = std::string(split->hash);
  return tail;
}

std::string OffsetText(int offset_seconds) {
  const char sign = offset_seconds < 0 ? '-' : '+';
  const int minutes = (offset_seconds < 0 ? -offset_seconds : offset_seconds) / 60;
  std::array<char, 16> out{};
  std::snprintf(out.data(), out.size(), "%c%02d:%02d", sign, minutes / 60, minutes % 60);
  return out.data();
}

// Digits of `text` from `from`, `count` of them, as a number; nullopt when any is not a digit.
std::optional<int> Digits(std::string_view text, std::size_t from, std::size_t count) {
  int value = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::filesystem::path JournalDir(const std::filesystem::path& data_dir) {
  return data_dir / kJournalDirName;
}

std::filesystem::path JournalFile(const std::filesystem::path& data_dir, std::string_view writer) {
  return JournalDir(data_dir) / (std::string(writer) + std::string(kJournalExtension));
}

std::filesystem::path JournalBaselineFile(const std::filesystem::path& data_dir) {
  return JournalDir(data_dir) / kJournalBaselineName;
}

bool JournalIsOn(const std::filesystem::path& data_dir) {
  std::error_code ignored;
  return std::filesystem::is_directory(JournalDir(data_dir), ignored);
}

std::vector<std::filesystem::path> JournalFiles(const std::filesystem::path& data_dir,
                                                std::error_code& error) {
  error.clear();
  std::vector<std::filesystem::path> files;
  if (!JournalIsOn(data_dir)) return files;
  for (std::filesystem::directory_iterator it(JournalDir(data_dir), error), end;
       !error && it != end; it.increment(error)) {
    if (it->path().extension() == kJournalExtension && it->is_regular_file()) {
      files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool IsValidWriterName(std::string_view name) {
  if (name.empty() || name.size() > kMaxWriterName || name.front() == '.') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
  });
}

nlohmann::ordered_json StoredTime(int hour, int hundredths) {
  return {{"hour", hour}, {"hundredths", hundredths}};
}

std::string HostName() {
  std::array<char, 256> name{};
  if (::gethostname(name.data(), name.size() - 1) != 0 || !IsValidWriterName(name.data())) {
    return "station";
  }
  return name.data();
}

std::string FormatAt(const ClockReading& at) {
  std::array<char, 32> local{};
  std::snprintf(local.data(), local.size(), "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month,
                at.day, at.hour, at.minute, at.second);
  std::string text = local.data();
  if (at.hundredths > 0) {
    std::array<char, 8> fraction{};
    std::snprintf(fraction.data(), fraction.size(), ".%03d",
                  (at.hundredths % 100) * kMillisecondsPerHundredth);
    text += fraction.data();
  }
  return text + OffsetText(at.utc_offset_seconds);
}

std::optional<EventTime> ParseAt(std::string_view text) {
  // The milliseconds, when there are any, cut out: the rest is the form to the second.
  std::optional<int> millisecond = 0;
  std::string to_the_second;
  if (text.size() == kAtLength + kFractionLength && text[kSecondsEnd] == '.') {
    millisecond = Digits(text, kSecondsEnd + 1, kFractionLength - 1);
    if (!millisecond) return std::nullopt;
    to_the_second = std::string(text.substr(0, kSecondsEnd)) +
                    std::string(text.substr(kSecondsEnd + kFractionLength));
    text = to_the_second;
  }
  if (text.size() != kAtLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || (text[19] != '+' && text[19] != '-') ||
      text[22] != ':') {
    return std::nullopt;
  }
  const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
  const auto hour = Digits(text, 11, 2), minute = Digits(text, 14, 2);
  const auto second = Digits(text, 17, 2), off_h = Digits(text, 20, 2);
  const auto off_m = Digits(text, 23, 2);
  if (!year || !month || !day || !hour || !minute || !second || !off_h || !off_m) {
    return std::nullopt;
  }
  const std::chrono::year_month_day ymd{std::chrono::year{*year},
                                        std::chrono::month{static_cast<unsigned>(*month)},
                                        std::chrono::day{static_cast<unsigned>(*day)}};
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59 || *off_h > 23 || *off_m > 59) {
    return std::nullopt;
  }
  EventTime t;
  t.local = MakeReading(*year, *month, *day, *hour, *minute, *second);
  t.local.utc_offset_seconds = (text[19] == '-' ? -1 : 1) * (*off_h * 3600 + *off_m * 60);
  const std::int64_t days = std::chrono::sys_days{ymd}.time_since_epoch().count();
  const std::int64_t seconds_of_day =
      std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second;
  t.utc_seconds = days * 86400 + seconds_of_day - t.local.utc_offset_seconds;
  t.millisecond = *millisecond;
  t.local.hundredths = *millisecond / kMillisecondsPerHundredth;
  return t;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  ok_ = ctx_ != nullptr && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() { EVP_MD_CTX_free(ctx_); }

void Sha256::Update(std::string_view bytes) {
  ok_ = ok_ && EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1;
}

void Sha256::Update(std::span<const std::uint8_t> bytes) {
  ok_ = ok_ && EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1;
}

std::string Sha256::HexDigest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  ok_ = ok_ && EVP_DigestFinal_ex(ctx_, digest.data(), &length) == 1;
  if (!ok_) return {};  // never matches a stored hash, so the fault cannot go unseen
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(std::size_t{length} * 2);
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

std::string ChainHash(std::string_view previous_hash, std::string_view body) {
  Sha256 hash;
  hash.Update(previous_hash);
  hash.Update(body);
  return hash.HexDigest();
}

JournalWriter::JournalWriter(std::filesystem::path data_dir, std::string writer, std::string by,
                             std::chrono::milliseconds lock_wait)
    : data_dir_(std::move(data_dir)),
      file_(JournalFile(data_dir_, writer)),
      writer_(std::move(writer)),
      by_(std::move(by)),
      lock_wait_(lock_wait) {}

AppendResult JournalWriter::Append(const ClockReading& at, const EventSubject& subject,
                                   const EventBody& body,
                                   const std::optional<std::string>& reason) {
  nlohmann::ordered_json members = EventMembers(body);
  if (reason) members[member::kReason] = *reason;
  return AppendLine(at, EventName(body), subject, members);
}

AppendResult JournalWriter::AppendLine(const ClockReading& at, std::string_view event,
                                       const EventSubject& subject,
                                       const nlohmann::ordered_json& members) {
  if (!IsValidWriterName(writer_)) {
    return Failure("not a valid journal name", std::make_error_code(std::errc::invalid_argument));
  }
  ScopedFd fd(::open(file_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0664));
  if (fd.Get() < 0) {
    const std::error_code error = ErrnoError();
    if (error == std::errc::no_such_file_or_directory && !JournalIsOn(data_dir_)) return {};
    return Failure("cannot open it", error);
  }
  // The whole file, however long it grows; a holder that never lets go (a stopped program)
  // fails the append after the wait, nothing written.
  if (const std::error_code locked =
          LockRangeWithin(fd.Get(), 0, 0, lock_wait_, LockKind::kExclusive)) {
    return Failure("cannot lock it", locked);
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return Failure("cannot read its size", ErrnoError());
  AppendResult result;
  const std::optional<Tail> tail = ReadTail(fd.Get(), st.st_size, result);
  if (!tail) return result;

  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object[member::kSeq] = tail->seq + 1;
  object[member::kAt] = FormatAt(at);
  object[member::kBy] = by_;
  object[member::kEvent] = event;
  object[member::kNumber] = subject.number ? nlohmann::ordered_json(*subject.number) : nullptr;
  object[member::kRecord] = subject.record ? nlohmann::ordered_json(*subject.record) : nullptr;
  for (const auto& [key, value] : members.items()) object[key] = value;
  std::string line;
  try {
    line = object.dump();
  } catch (const nlohmann::json::exception&) {
    return Failure("an event text is not UTF-8",
                   std::make_error_code(std::errc::illegal_byte_sequence));
  }
  line.pop_back();  // the closing brace: the hash member comes before it
  const std::string hash = ChainHash(tail->hash, line);
  line = (tail->unfinished ? "\n" : "") + line + std::string(kHashMember) + hash +
         std::string(kLineEnd) + "\n";

  if (!WriteFully(fd.Get(), line)) {
    const std::error_code error = ErrnoError();
    // Cut the partial line back off (we hold the lock), so the file keeps only whole lines.
    if (::ftruncate(fd.Get(), st.st_size) == 0) ::fsync(fd.Get());
    return Failure("cannot write to it", error);
  }
  if (::fsync(fd.Get()) != 0) {
    const std::error_code error = ErrnoError();
    if (::ftruncate(fd.Get(), st.st_size) == 0) ::fsync(fd.Get());
    return Failure("cannot flush it to the disk", error);
  }
  if (st.st_size == 0) {
    // A new file: its directory entry must survive a crash as well.
    ScopedFd dir(::open(JournalDir(data_dir_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0 || ::fsync(dir.Get()) != 0) {
      return Failure("cannot flush its directory to the disk", ErrnoError());
    }
  }
  result.status = AppendStatus::kWritten;
  result.seq = tail->seq + 1;
  return result;
}

AppendResult JournalWriter::AppendFailed(const ClockReading& at, const EventSubject& subject,
                                         std::uint64_t of) {
  return Append(at, subject, FailedEvent{of});
}

JournalReader::JournalReader(const std::filesystem::path& file) {
  errno = 0;
  in_.open(file, std::ios::binary);
  if (!in_) error_ = errno != 0 ? ErrnoError() : std::make_error_code(std::errc::io_error);
}

JournalReader::ReadLine JournalReader::Read(std::string& text) {
  text.clear();
  ReadLine read;
  std::array<char, kReadPiece> piece{};
  while (true) {
    in_.getline(piece.data(), piece.size());
    const auto got = static_cast<std::size_t>(in_.gcount());
    // The line end read (counted in `got`, not stored), the file's end met, or a full piece.
    const bool ended = !in_.fail() && !in_.eof();
    const std::size_t kept = ended ? got - 1 : got;
    read.bytes += got;
    if (!read.too_long && text.size() + kept > kMaxJournalLineBytes) {
      read.too_long = true;
      std::string().swap(text);  // none of it kept
    }
    if (!read.too_long) text.append(piece.data(), kept);
    if (ended) {
      read.whole = true;
      return read;
    }
    if (in_.eof() || in_.bad()) return read;
    in_.clear();  // the piece was full: the line goes on
  }
}

bool JournalReader::Next(JournalLine& line) {
  if (error_ || !in_) return false;
  const ReadLine read = Read(line.text);
  if (read.bytes == 0) {
    if (!in_.eof()) error_ = std::make_error_code(std::errc::io_error);
    return false;
  }
  line.number = ++line_number_;
  line.intact = true;
  if (read.too_long) {
    TooLong(line);
  } else {
    Check(line, read.whole);
  }
  return true;
}

bool JournalReader::NextWhole(JournalLine& line) {
  if (error_) return false;
  in_.clear();  // past an end met before: the file may have grown since
  const ReadLine read = Read(line.text);
  if (!read.whole) {
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(whole_end_));  // the unfinished line, again later
    if (!in_) error_ = std::make_error_code(std::errc::io_error);
    return false;
  }
  whole_end_ += read.bytes;
  line.number = ++line_number_;
  line.intact = true;
  if (read.too_long) {
    TooLong(line);
  } else {
    Check(line, true);
  }
  return true;
}

void JournalReader::TooLong(JournalLine& line) {
  line.event = nullptr;
  Fault(line, "not a journal event (longer than " + std::to_string(kMaxJournalLineBytes >> 20) +
                  " MB, skipped)");
}

void JournalReader::Fault(JournalLine& line, std::string what) {
  line.intact = false;
  faults_.push_back({line.number, std::move(what)});
}

void JournalReader::Check(JournalLine& line, bool whole) {
  const bool too_deep = NestedTooDeep(line.text);
  line.event = too_deep ? nlohmann::json() : nlohmann::json::parse(line.text, nullptr, false);
  if (!line.event.is_object()) line.event = nullptr;
  const std::optional<SplitLine> split = SplitAtHash(line.text);
  if (!whole) {
    Fault(line, "unfinished line (a write cut short)");
    return;
  }
  if (too_deep) {
    Fault(line, "not a journal event (nested deeper than any event)");
    return;  // the chain goes on from the line before
  }
  if (!split || line.event.is_null()) {
    Fault(line, "not a journal event (not a JSON object ending in its hash)");
    return;  // the chain goes on from the line before
  }
  if (ChainHash(last_hash_, split->body) != split->hash) {
    Fault(line, "hash does not match: this line was changed, or a line before it removed or moved");
  }
  last_hash_ = std::string(split->hash);

  const nlohmann::json& seq = line.event["seq"];
  if (!seq.is_number_unsigned()) {
    Fault(line, "no seq");
  } else {
    const auto value = seq.get<std::uint64_t>();
    if (value != last_seq_ + 1) {
      Fault(line, "seq " + std::to_string(value) + " where " + std::to_string(last_seq_ + 1) +
                      " was expected: lines removed, added or moved");
    }
    last_seq_ = value;
  }
  for (const char* member : {"at", "by", "event"}) {
    if (!line.event.contains(member) || !line.event[member].is_string()) {
      Fault(line, std::string("no ") + member);
    }
  }
  if (line.event.contains("at") && line.event["at"].is_string() &&
      !ParseAt(line.event["at"].get<std::string>())) {
    Fault(line, "at is not a local date and time with its UTC offset");
  }
}

std::vector<JournalFault> CheckJournal(const std::filesystem::path& file) {
  JournalReader reader(file);
  JournalLine line;
  while (reader.Next(line)) {
  }
  std::vector<JournalFault> faults = reader.Faults();
  if (reader.Error())
    faults.insert(faults.begin(), {0, "cannot read: " + reader.Error().message()});
  return faults;
}

}  // namespace ferrow
