// An in-memory DOS for the installer's tests. Drives are added with a kind that sets
// their query answers, sizes and free space (each can then be changed: a failing query, a
// drive parameter block that is refused, no disk in the drive...). Each drive holds one or
// more disks, each an in-memory tree of files and directories with DOS attributes; paths
// follow the same rules as on the host (letters without case, ".." clamped at the root).
// Failures are scripted: an error for an operation on a path, a limit on the bytes that
// still fit on a drive (short writes), refused memory resizes, the result of a program
// run. Every program run is recorded with its path, parameters and environment. Where the
// interface leaves a choice, the fake answers as the host layer does (the tests in
// tests/installer/dos/dos_contract_test.cpp run the same cases on both): A and B answer the
// drive queries without a drive added for them, handles are the lowest free ones from 5 up
// (255 at a time), execute bits are those of a umask of 022, a directory may be renamed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/dos/dos.h"
#include "installer/dos/drive_table.h"
#include "installer/dos/paths.h"

namespace dos {

struct FakeNode {
  std::string name;  // as added or created, with its case
  bool directory = false;
  std::uint8_t attr = kAttrArchive;
  std::string data;
  unsigned execute_bits = 0;  // of the host's permissions, the execute bits (0111)
};

// One disk: nodes keyed by their upper-case path below the root ("APPS\SETUP.EXE").
struct FakeDisk {
  std::map<std::string, FakeNode> nodes;
  // Its identity (DiskIdentity); empty: the drive letter and the disk's number.
  std::string identity;
};

struct FakeDrive {
  Media media = Media::kFixed;
  Remote remote = Remote::kLocal;
  std::optional<int> fats = kDefaultFats;  // nullopt: the parameter block is refused
  std::int32_t total_size = 0;
  std::int32_t free_space = 0;
  std::vector<FakeDisk> disks;  // empty: no disk in the drive
  std::size_t inserted = 0;
  // Bytes that still fit on the drive; writes beyond them are short, and the free space
  // reported is no more than these. nullopt: no limit.
  std::optional<std::size_t> write_room;
};

enum class FakeOp {
  kFindFirst,
  kMakeDirectory,
  kOpen,
  kCreate,
  kRead,
  kWrite,
  kClose,
  kDelete,
  kRename,
  kFlushDrive  // scripted by the drive's root ("C:\\")
};

struct RunRecord {
  std::string path;
  std::string params;
  std::map<std::string, std::string> env;
};

class FakeDos : public Dos {
 public:
  // A drive of that kind: a floppy is removable with its format's size and empty; a fixed
  // drive has 100 MB with half of it free; a remote drive fails the removable-media
  // query and has no parameter block.
  FakeDrive& AddDrive(char letter, DriveKind kind, std::size_t disks = 1);
  FakeDrive& drive(char letter);

  // A file or directory on the inserted disk of the path's drive (or on disk `disk`,
  // counted from 0); missing parent directories are made.
  void AddFile(std::string_view path, std::string_view contents, std::uint8_t attr = kAttrArchive,
               unsigned execute_bits = 0);
  void AddFileOnDisk(std::size_t disk, std::string_view path, std::string_view contents,
                     std::uint8_t attr = kAttrArchive);
  void AddDirectory(std::string_view path, std::uint8_t attr = 0);

  // What the fake holds now (on the inserted disk); nullopt when there is no such entry.
  const FakeNode* Find(std::string_view path) const;
  std::optional<std::string> FileContents(std::string_view path) const;

  // Every `op` on `path` (empty: on any path) fails with `error` until ClearFailures;
  // for kRead, kWrite and kClose the path is the open file's.
  void FailOn(FakeOp op, std::string_view path, int error);
  void ClearFailures();

  std::size_t OpenHandles() const { return handles_.size(); }

  // --- Settings and records, read and set by tests directly -----------------------------
  int current_drive = 3;
  std::map<int, std::string> current_dirs;  // 47h form, by drive number
  std::map<std::string, std::string> env;
  std::vector<RunRecord> runs;
  std::function<int(const RunRecord&)> on_run;  // the start's result; none: 0
  std::uint16_t block_paragraphs = 0x9000;
  std::uint32_t heap_free_bytes = 0x60000;
  int shrink_error = 0;  // ResizeBlock to fewer paragraphs fails with it when set
  int grow_error = 0;    // ResizeBlock to more paragraphs fails with it when set
  std::vector<std::uint16_t> resizes;
  int disk_changes = 0;
  std::vector<int> flushed_drives;  // every FlushDrive of a drive with a disk, failed or not

  // --- Dos ------------------------------------------------------------------------------
  Media RemovableMedia(int drive) override;
  Remote RemoteDrive(int drive) override;
  Result<int> FatCount(int drive) override;
  std::int32_t FreeSpace(int drive) override;
  std::int32_t DiskSize(int drive) override;
  int CurrentDrive() override;
  Result<std::string> CurrentDirectory(int drive) override;
  Result<std::string> DiskIdentity(int drive) override;
  void ChangeDisks() override;
  int FlushDrive(int drive) override;
  int FindFirst(std::string_view pattern, std::uint8_t attr, SearchRec& rec) override;
  int MakeDirectory(std::string_view path) override;
  Result<int> Open(std::string_view path, OpenMode mode) override;
  Result<int> Create(std::string_view path, unsigned execute_bits) override;
  Result<int> CreateNew(std::string_view path, unsigned execute_bits) override;
  Result<std::size_t> Read(int handle, std::span<std::uint8_t> buf) override;
  Result<std::size_t> Write(int handle, std::span<const std::uint8_t> data) override;
  int Close(int handle) override;
  int Delete(std::string_view path) override;
  // Scripted failures of kRename are looked up by the new path.
  int Rename(std::string_view from, std::string_view to) override;
  unsigned ExecuteBits(int handle) override;
  std::string GetEnv(std::string_view name) override;
  std::uint16_t BlockParagraphs() override;
  int ResizeBlock(std::uint16_t paragraphs) override;
  std::uint32_t HeapFreeBytes() override;
  void SetHeapFreeBytes(std::uint32_t bytes) override;

 protected:
  int RunProgram(std::string_view path, std::string_view params) override;

 private:
  struct Located {
    int error = kErrorNone;
    int drive = 0;
    FakeDisk* disk = nullptr;
    std::string key;     // upper-case path below the root
    std::string name;    // the last component as written
    std::string parent;  // key of the parent directory
  };
  struct OpenFile {
    int drive;
    FakeDisk* disk;
    std::string key;
    OpenMode mode;
    std::size_t pos = 0;
  };

  Located Locate(std::string_view path);
  bool IsFloppyLetter(int drive) const;
  const FakeDrive* DriveAt(int drive) const;
  FakeDrive* DriveAt(int drive);
  FakeDisk* InsertedDisk(int drive);
  bool ParentExists(const Located& at) const;
  int Scripted(FakeOp op, const std::string& full_key) const;
  std::string FullKey(int drive, const std::string& key) const;
  FakeNode* NodeOf(const OpenFile& file);
  void AddNode(std::string_view path, std::optional<std::size_t> disk, FakeNode node);
  int AddHandle(OpenFile file);
  // Renames the directory `from` (upper-case keys) and all it holds to `to`, named `name`.
  static int MoveDirectory(FakeDisk& disk, const std::string& from, const std::string& to,
                           std::string name);

  std::map<int, FakeDrive> drives_;
  std::map<std::pair<FakeOp, std::string>, int> failures_;
  std::map<int, OpenFile> handles_;
};

}  // namespace dos
