// The employee file goes through ferrow's EmployeeFile (the station's own reads, rewrites and
// locks); the zone-name file, which the station only reads and never locks, through plain
// POSIX calls here.
#include "ferrow/admin/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

namespace ferrow::admin {
namespace {

// Reads errno at the moment of the call, so it must come straight after the failed system call,
// before an unlink or other call can overwrite the reason.
std::error_code LastError() { return {errno, std::generic_category()}; }

// Only a missing file gets the hint; for other errors, such as a denied permission, the text is
// empty and init would not help.
std::string OpenHint(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory ? " (ferrow-admin init creates it)" : "";
}

// Fail throws, so the move at the end is reached only with an open file. The caller owns the
// result and has to keep it alive while it uses locks taken through it.
EmployeeFile OpenEmployees(const std::filesystem::path& file, EmployeeFile::Access access) {
  std::error_code ec;
  auto opened = EmployeeFile::Open(file, access, ec);
  if (!opened) Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  return std::move(*opened);
}

// The count is a snapshot: unless the caller holds the whole-file lock, another program can change
// the size right after it.
RecordCount Count(const EmployeeFile& f, const std::filesystem::path& file) {
  const RecordCount c = f.CountRecords();
  if (c.error) Fail(FileMessage(file, "cannot read its size", c.error));
  return c;
}

// The tail starts where the whole records end: with 3 whole records and 10 bytes left over, it
// names 10 bytes at offset 3 * kRecordSize.
std::string TailText(const RecordCount& c) {
  return "ends in a partial record of " + std::to_string(c.tail_bytes) + " bytes at offset " +
         std::to_string(c.whole * kRecordSize) + " (after " + std::to_string(c.whole) +
         " whole records of " + std::to_string(kRecordSize) + " bytes)";
}

// Writes are refused on a file that is not a whole number of records: whatever made the tail
// may also have shifted the records, and the station never rewrites a partial record.
RecordCount CountForWriting(const EmployeeFile& f, const std::filesystem::path& file) {
  const RecordCount c = Count(f, file);
  if (c.tail_bytes != 0) {
    Fail(FileMessage(file, TailText(c) + "; refusing to change it (ferrow-admin check)"));
  }
  return c;
}

// The lock lasts as long as the returned object, so callers keep it in a local declared after the
// file; locals are destroyed in reverse order, which releases the lock before the file goes.
RangeLock LockWhole(const EmployeeFile& f, const std::filesystem::path& file) {
  std::error_code ec;
  auto lock = f.LockFile(ec);
  if (!lock) Fail(FileMessage(file, "cannot lock it", ec));
  return std::move(*lock);
}

// Takes no lock itself: the caller holds the lock of record k or of the whole file. A record that
// vanished between the count and the lock ends in the "try again" message instead of a half-filled
// record.
Record ReadWhole(const EmployeeFile& f, const std::filesystem::path& file, std::size_t k) {
  Record record;
  const RecordRead r = f.ReadRecord(k, record);
  if (r.status == ReadStatus::kError) {
    Fail(FileMessage(file, "cannot read record " + std::to_string(k), r.error));
  }
  if (r.status != ReadStatus::kRecord) {
    Fail(FileMessage(file, "record " + std::to_string(k) + " is no longer there; try again"));
  }
  return record;
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    // A failed open leaves -1 here, so callers can wrap the result first and test get()
    // afterwards.
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Flushes a directory so that a new or renamed entry in it survives a crash.
void SyncDirectory(const std::filesystem::path& dir) {
  // A bare file name has an empty parent path, which stands for the current directory.
  const Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() >= 0) (void)::fsync(fd.get());  // best effort: some file systems refuse it
}

void SyncOrFail(int fd, const std::filesystem::path& file) {
  if (::fsync(fd) != 0) Fail(FileMessage(file, "cannot flush it to the disk", LastError()));
}

// The number fields of records 0..count-1; the caller holds whatever lock it needs.
void VisitNumbers(const EmployeeFile& f, const std::filesystem::path& file, std::size_t count,
                  const NumberVisitor& visit) {
  std::array<std::uint8_t, rec::kEmpnumber.size> number{};
  for (std::size_t k = 0; k < count; ++k) {
    const ByteRead r = f.ReadAt(k * kRecordSize + rec::kEmpnumber.offset, number);
    if (r.error) Fail(FileMessage(file, "cannot read record " + std::to_string(k), r.error));
    // A short read ends the visit without an error, so the visitor may see fewer than `count`
    // records.
    if (r.bytes < number.size()) break;  // shortened meanwhile
    visit(k, number);
  }
}

// Callers run this after their visits, so the warning follows whatever the visitor printed. A null
// `warn` keeps it silent.
void WarnTail(const RecordCount& c, const std::filesystem::path& file, std::ostream* warn) {
  if (c.tail_bytes != 0 && warn != nullptr) {
    *warn << "ferrow-admin: warning: " << FileMessage(file, TailText(c) + "; it is left out")
          << "\n";
  }
}

}  // namespace

void Fail(const std::string& message) { throw AdminError(kExitFailed, message); }
void BadUsage(const std::string& message) { throw AdminError(kExitUsage, message); }

std::string FileMessage(const std::filesystem::path& file, std::string_view what) {
  return file.string() + ": " + std::string(what);
}

std::string FileMessage(const std::filesystem::path& file, std::string_view what,
                        const std::error_code& ec) {
  return FileMessage(file, what) + ": " + ec.message();
}

RecordCount ScanRecords(const std::filesystem::path& file, std::ostream* warn,
                        const RecordVisitor& visit) {
  const EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadOnly);
  const RecordCount c = Count(f, file);
  // One buffer serves all the records, so a visitor must copy what it wants to keep beyond its
  // call.
  Record record;
  for (std::size_t k = 0; k < c.whole; ++k) {
    std::error_code ec;
    // Locks one record at a time, which leaves the others free for stations. The scan is therefore
    // no snapshot of the whole file: records already visited may change while later ones are read.
    auto lock = f.LockRecord(k, ec, LockWait::kBlock, LockKind::kShared);
    if (!lock) Fail(FileMessage(file, "cannot lock record " + std::to_string(k), ec));
    const RecordRead r = f.ReadRecord(k, record);
    // Released before the visit, so that a slow visitor or blocked output does not hold up a
    // station waiting for this record.
    lock->Release();
    if (r.status == ReadStatus::kError) {
      Fail(FileMessage(file, "cannot read record " + std::to_string(k), r.error));
    }
    if (r.status != ReadStatus::kRecord) break;  // shortened meanwhile
    visit(k, record);
  }
  WarnTail(c, file, warn);
  // This is the count taken at the start; if the file was shortened during the scan, it is larger
  // than the number of records visited.
  return c;
}

RecordCount ScanNumbers(const std::filesystem::path& file, std::ostream* warn,
                        const NumberVisitor& visit) {
  const EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadOnly);
  const RecordCount c = Count(f, file);
  VisitNumbers(f, file, c.whole, visit);
  WarnTail(c, file, warn);
  return c;
}

Record ReadOneRecord(const std::filesystem::path& file, std::size_t k) {
  const EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadOnly);
  std::error_code ec;
  auto lock = f.LockRecord(k, ec, LockWait::kBlock, LockKind::kShared);
  if (!lock) Fail(FileMessage(file, "cannot lock record " + std::to_string(k), ec));
  // The lock is destroyed only after the return value has been made, so it covers the whole read.
  return ReadWhole(f, file, k);
}

void ModifyRecord(const std::filesystem::path& file, std::size_t k,
                  const std::function<void(Record&)>& change) {
  EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadWrite);
  const RecordCount c = CountForWriting(f, file);
  // Record numbers start at 0, so with 5 whole records the last valid k is 4. The number came from
  // an earlier look at the file, which may have shrunk since.
  if (k >= c.whole) Fail(FileMessage(file, "record " + std::to_string(k) + " is gone; try again"));
  std::error_code ec;
  auto lock = f.LockRecord(k, ec);
  if (!lock) Fail(FileMessage(file, "cannot lock record " + std::to_string(k), ec));
  // Read only once the lock is held; a copy read earlier could overwrite a punch made in between.
  Record record = ReadWhole(f, file, k);
  // If this throws, the rewrite below is skipped and the lock is released on the way out.
  change(record);
  if (auto wec = f.RewriteRecord(k, record)) {
    Fail(FileMessage(file, "cannot write record " + std::to_string(k), wec));
  }
}

void AppendRecord(const std::filesystem::path& file, const Record& record,
                  const NumberVisitor& check) {
  EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadWrite);
  // Taken before the count and the check, and held through the append: otherwise two programs
  // could both find a number free and both add it.
  const RangeLock lock = LockWhole(f, file);
  const RecordCount c = CountForWriting(f, file);
  VisitNumbers(f, file, c.whole, check);
  if (auto ec = f.AppendRecord(record)) Fail(FileMessage(file, "cannot add the record", ec));
}

void RemoveRecord(const std::filesystem::path& file, std::size_t k,
                  const std::function<void(const Record&)>& check) {
  EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadWrite);
  const RangeLock lock = LockWhole(f, file);
  const RecordCount c = CountForWriting(f, file);
  if (k >= c.whole) Fail(FileMessage(file, "record " + std::to_string(k) + " is gone; try again"));
  // Removals move later records down, so k may by now hold another employee. The check looks at
  // the record under the lock and can refuse by throwing before anything changes.
  check(ReadWhole(f, file, k));
  if (auto ec = f.RemoveRecord(k)) {
    Fail(FileMessage(file, "cannot remove record " + std::to_string(k), ec) +
         " (ferrow-admin check shows what is left)");
  }
}

void CreateEmployeeFile(const std::filesystem::path& file, bool replace) {
  std::error_code ec;
  // If the existence test itself fails, it counts as "not there" and the exclusive create below
  // reports the actual error.
  if (replace && std::filesystem::exists(file, ec)) {
    const EmployeeFile f = OpenEmployees(file, EmployeeFile::Access::kReadWrite);
    const RangeLock lock = LockWhole(f, file);
    // Emptied in place, not renamed over: programs that have the file open keep the same file, and
    // their locks still meet this one.
    if (::ftruncate(f.fd(), 0) != 0) Fail(FileMessage(file, "cannot empty it", LastError()));
    SyncOrFail(f.fd(), file);
    return;
  }
  // O_EXCL makes an existing file an error, so without `replace` employee data is never cut off,
  // even if the file appears at the last moment.
  const Fd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (fd.get() < 0) Fail(FileMessage(file, "cannot create it", LastError()));
  SyncOrFail(fd.get(), file);
  SyncDirectory(file.parent_path());
}

void WriteTcinitFile(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  // The temporary file lies beside the target because rename cannot cross file systems. Process
  // 1234 writes FILE.new-1234, so two runs at once do not share one.
  auto temp = file;
  temp += ".new-" + std::to_string(::getpid());
  ::unlink(temp.c_str());  // a leftover of an interrupted run
  {
    const Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd.get() < 0) Fail(FileMessage(temp, "cannot create it", LastError()));
    std::error_code ec = PwriteFully(fd.get(), 0, bytes);
    // The contents are flushed before the rename; otherwise a crash could leave the new name on a
    // file whose data never reached the disk.
    if (!ec && ::fsync(fd.get()) != 0) ec = LastError();
    if (ec) {
      ::unlink(temp.c_str());
      Fail(FileMessage(temp, "cannot write it", ec));
    }
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) {
    // Saved before the unlink, which may change errno.
    const auto ec = LastError();
    ::unlink(temp.c_str());
    Fail(FileMessage(file, "cannot replace it", ec));
  }
  // The rename itself is an entry in the directory, so the directory is flushed as well.
  SyncDirectory(file.parent_path());
}

std::vector<std::uint8_t> ReadTcinitFile(const std::filesystem::path& file) {
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const auto ec = LastError();
    Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[4096];
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
    // A signal interrupted the read before it got data; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(FileMessage(file, "cannot read it", LastError()));
    if (n == 0) break;
    // A read may return less than a full chunk, so only the n bytes received are added. An empty
    // file gives an empty vector.
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

void WriteTcinitField(const std::filesystem::path& file, const Field& field,
                      std::span<const std::uint8_t> field_bytes) {
  const Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
  if (fd.get() < 0) {
    const auto ec = LastError();
    Fail(FileMessage(file, "cannot open", ec) + OpenHint(ec));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) Fail(FileMessage(file, "cannot read its size", LastError()));
  const auto size = static_cast<std::size_t>(st.st_size);
  // A field at offset 90 of size 20 ends at 110, so a file of 100 bytes is too short and gets
  // kTcbufSize - 100 zero bytes from offset 100 on. The field has to end within kTcbufSize for
  // this length to cover it.
  if (size < field.offset + field.size) {
    const std::vector<std::uint8_t> zeros(kTcbufSize - size, 0);
    if (auto ec = PwriteFully(fd.get(), size, zeros))
      Fail(FileMessage(file, "cannot write it", ec));
  }
  // Written in place without a lock, unlike WriteTcinitFile, which swaps in a whole new file.
  if (auto ec = PwriteFully(fd.get(), field.offset, field_bytes)) {
    Fail(FileMessage(file, "cannot write it", ec));
  }
  SyncOrFail(fd.get(), file);
}

}  // namespace ferrow::admin
