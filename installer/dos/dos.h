// The DOS services the installer runs on, as one interface. Every call keeps the
// semantics of the DOS function it stands for (named beside it) and reports failures as
// DOS error codes, so that the code above reads as it would on DOS: drive queries, the
// current drive and directory, flushing a drive, the directory search, files by handle, the
// environment, running a program, the installer's own memory block and the disk change.
// Paths are DOS paths ("A:\INSTALL.DAT", "C:\APPS", "SETUP.EXE"): nothing above this
// interface sees a host path. Two implementations: HostDos (host_dos.h) over POSIX and
// FakeDos (tests/support/fake_dos.h) in memory for tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// DOS error codes, as DOS and the run time report them.
inline constexpr int kErrorNone = 0;
inline constexpr int kErrorFileNotFound = 2;
inline constexpr int kErrorPathNotFound = 3;
inline constexpr int kErrorTooManyOpenFiles = 4;
inline constexpr int kErrorAccessDenied = 5;
inline constexpr int kErrorInvalidHandle = 6;
inline constexpr int kErrorNotEnoughMemory = 8;
inline constexpr int kErrorBadFormat = 11;
inline constexpr int kErrorInvalidDrive = 15;
inline constexpr int kErrorNotSameDevice = 17;
inline constexpr int kErrorNoMoreFiles = 18;
inline constexpr int kErrorWriteFault = 29;
inline constexpr int kErrorReadFault = 30;
inline constexpr int kErrorGeneralFailure = 31;
inline constexpr int kErrorFileExists = 80;
// A critical error (here: a drive with no disk in it) turned into a failed call by the
// run time instead of DOS's "Abort, Retry, Fail" prompt: 150 plus the critical-error code
// (2, drive not ready).
inline constexpr int kErrorDriveNotReady = 152;

// Directory entry attribute bits.
inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;

// The longest program path and parameter text that a program run passes on.
inline constexpr std::size_t kMaxExecPath = 79;
inline constexpr std::size_t kMaxExecParams = 126;

// Drive numbers: 0 the current drive (where a call accepts it), 1 A to 26 Z.
inline constexpr int kCurrentDrive = 0;
inline constexpr int kLastDrive = 26;
constexpr char DriveLetter(int drive) { return static_cast<char>(0x40 + drive); }

// A value or the DOS error that refused it (error 0: the value holds).
template <typename T>
struct Result {
  int error = kErrorNone;
  T value{};
  bool Ok() const { return error == kErrorNone; }
};

// Removable-media query (4408h).
enum class Media { kRemovable = 0, kFixed = 1, kFailed = 2 };
// Remote query (4409h).
enum class Remote { kLocal = 0, kRemote = 1, kFailed = 2 };

// Open modes of 3Dh.
enum class OpenMode { kRead = 0, kWrite = 1, kReadWrite = 2 };

// One entry found by the directory search.
struct DirEntry {
  std::string name;
  std::uint8_t attr = 0;
  std::uint32_t size = 0;
};

// One block of a file copy: the bytes read from the source and the bytes of them that
// the target took (fewer when its disk is full), or the error of the read or the write.
struct BlockCopy {
  int read_error = kErrorNone;
  int write_error = kErrorNone;
  std::size_t read = 0;
  std::size_t written = 0;
};

// The disk transfer area of a search in progress: the entry found last, and the matches
// not yet returned (the search takes its matches when it starts, in name order; each find
// next takes the first of them off, in constant time however many a disk holds).
struct SearchRec {
  std::string name;
  std::uint8_t attr = 0;
  std::uint32_t size = 0;
  std::deque<DirEntry> pending;
};

class Dos {
 public:
  virtual ~Dos() = default;

  // --- Drives ---------------------------------------------------------------------------
  virtual Media RemovableMedia(int drive) = 0;  // 4408h; fails for remote and unknown drives
  virtual Remote RemoteDrive(int drive) = 0;    // 4409h; fails for unknown drives
  // 32h: the FAT count of the drive parameter block; error when the drive has no block
  // (unknown, remote, or no disk in it).
  virtual Result<int> FatCount(int drive) = 0;
  // 36h: free and total bytes as signed 32-bit figures, -1 for an invalid drive (or one
  // with no disk in it).
  virtual std::int32_t FreeSpace(int drive) = 0;
  virtual std::int32_t DiskSize(int drive) = 0;
  // 19h, as a drive number (1 = A).
  virtual int CurrentDrive() = 0;
  // 47h: the drive's current directory without drive and leading backslash ("" for the
  // root, "APPS\DATA" below it); error 15 for an invalid drive.
  virtual Result<std::string> CurrentDirectory(int drive) = 0;
  // The identity of the disk in the drive, telling one disk from another (under DOS its
  // volume serial number, 440Dh/0866h); error 152 when there is no disk in it, 15 for an
  // invalid drive.
  virtual Result<std::string> DiskIdentity(int drive) = 0;
  // Inserts the next disk into every drive that has several (after the last, the first
  // again); the host binds it to Ctrl-F4.
  virtual void ChangeDisks() = 0;
  // Writes out what the drive's buffers still hold, so that the files written to it survive
  // a power cut (under DOS the disk reset that commits them, 710Dh): 0, or 29 when the disk
  // fails the write, 152 when there is no disk in the drive, 15 for an invalid drive.
  virtual int FlushDrive(int drive) = 0;

  // --- Directory search and directories -------------------------------------------------
  // 4Eh: the first entry matching the pattern (wildcards in its last component) and the
  // search attribute: ordinary files always, hidden and system ones only when asked for,
  // directories only with 10h. 0 when one is found (its name, attr and size in rec); else
  // 2 or 3 (no such file or directory), 18 (no match), 152 (no disk in the drive).
  virtual int FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& rec) = 0;
  // 4Fh: the next match; 18 when there is none.
  int FindNext(SearchRec& rec);
  virtual int MakeDirectory(std::string_view path) = 0;  // 39h: 0, 3 or 5

  // --- Files by handle ------------------------------------------------------------------
  // 3Dh: an existing file; writing to a read-only one is refused with 5.
  virtual Result<int> Open(std::string_view path, OpenMode mode) = 0;
  // 3Ch: a new empty file with ordinary attributes, truncating one of that name (5 when it
  // is read-only). `execute_bits` are the host execute permissions the file gets (masked
  // by the umask; 0 for none), so that a copied program stays runnable: see ExecuteBits.
  virtual Result<int> Create(std::string_view path, unsigned execute_bits) = 0;
  // 5Bh: as Create, but only a new file: an existing entry of that name gives 80.
  virtual Result<int> CreateNew(std::string_view path, unsigned execute_bits) = 0;
  // 3Fh: up to buf.size() bytes; fewer only at the end of the file.
  virtual Result<std::size_t> Read(int handle, std::span<std::uint8_t> buf) = 0;
  // 40h: the bytes written, fewer than asked when the disk is full (not an error). Zero
  // bytes cut the file at the current position, as under DOS.
  virtual Result<std::size_t> Write(int handle, std::span<const std::uint8_t> data) = 0;
  virtual int Close(int handle) = 0;              // 3Eh
  virtual int Delete(std::string_view path) = 0;  // 41h; 5 for a read-only file
  // 56h: gives the file `from` the path `to`. Where DOS refuses an existing `to`, an
  // ordinary one is replaced here in the same step, so that whatever happens to the run
  // one of the two files is there whole; a read-only `to` or a directory gives 5.
  virtual int Rename(std::string_view from, std::string_view to) = 0;
  // The host execute permission bits of an open file (0 where it has none).
  virtual unsigned ExecuteBits(int handle) = 0;
  // A Read of up to buf.size() bytes from `from` followed by a Write of what was read to
  // `to` (none after a read of 0 bytes), with their results and errors. Here through
  // `buf`; a host may move the bytes without it, as long as the outcome is the same.
  virtual BlockCopy CopyBlock(int from, int to, std::span<std::uint8_t> buf);

  // --- Environment and programs ---------------------------------------------------------
  // The value of an environment variable, empty when it is not set.
  virtual std::string GetEnv(std::string_view name) = 0;
  // 4B00h: runs the program at `path` with the parameter text (the command tail) and
  // waits for it; 0 when it started (its own exit code is not looked at), else the DOS
  // error of the start (2: no such program). As DOS takes them, the path is cut to 79
  // characters and the parameters to 126. An empty path is the command interpreter of
  // the host layer, for when COMSPEC is not set.
  int Exec(std::string_view path, std::string_view params);

  // --- The installer's memory -----------------------------------------------------------
  // The size of its own memory block in 16-byte paragraphs.
  virtual std::uint16_t BlockParagraphs() = 0;
  // 4Ah on its own block: 0, or the DOS error when DOS refuses (8: not enough memory).
  virtual int ResizeBlock(std::uint16_t paragraphs) = 0;
  // The free bytes above the top of the heap, in its own block.
  virtual std::uint32_t HeapFreeBytes() = 0;
  // Moves the end of the heap area so that `bytes` are free above its top (0: the end is
  // at the top, and the heap cannot grow into the memory beyond it).
  virtual void SetHeapFreeBytes(std::uint32_t bytes) = 0;

 protected:
  // Exec after the cut.
  virtual int RunProgram(std::string_view path, std::string_view params) = 0;

  // Puts the first of the matches into rec and keeps the rest for FindNext; 18 when
  // there is none.
  static int BeginSearch(std::vector<DirEntry> matches, SearchRec& rec);
};

}  // namespace dos
