// DOS over POSIX. The drive table maps letters to host directories; DOS paths are
// resolved below the drive's root (paths.h), directory searches list the host directory
// (dir_search.h), handles are host file descriptors, programs run directly (run.h). The
// current drive is the drive whose root holds the host's current directory (the deepest
// root wins; a multi-disk drive gets the disk that holds it), and its current directory
// the rest of that path; every other drive starts at its root. The floppy letters A and B
// answer the removable-media and remote queries even without a table line, as on every PC.
// The DOS rules hold for every user, root included: a file read-only by its DOS attributes
// is not opened for writing. Free space is what an unprivileged user may use, capped at
// the largest figure DOS reports; a full disk shows as a short write. Children get the
// installer's environment plus INSTALLER_DRIVES naming a copy of the table as it stands, and
// start in the current directory of the current drive, on the disk in the drive now.
#pragma once

#include <sys/types.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "installer/dos/beneath.h"
#include "installer/dos/dos.h"
#include "installer/dos/drive_table.h"
#include "installer/dos/paths.h"

namespace dos {

inline constexpr const char* kDrivesVariable = "INSTALLER_DRIVES";

class HostDos : public Dos {
 public:
  // The layer for this process: the table of INSTALLER_DRIVES (or the mounts) and the
  // current directory. nullptr and a message for the user when the table is bad.
  static std::unique_ptr<HostDos> FromEnvironment(std::string& error);

  HostDos(DriveTable table, const std::string& host_cwd);

  // Called before and after every program run (the terminal leaves its full-screen mode
  // for the child and comes back).
  void SetAroundRun(std::function<void()> before, std::function<void()> after);

  const DriveTable& Table() const { return table_; }

  Media RemovableMedia(int drive) override;
  Remote RemoteDrive(int drive) override;
  Result<int> FatCount(int drive) override;
  std::int32_t FreeSpace(int drive) override;
  std::int32_t DiskSize(int drive) override;
  int CurrentDrive() override;
  Result<std::string> CurrentDirectory(int drive) override;
  Result<std::string> DiskIdentity(int drive) override;
  void ChangeDisks() override;
  // syncfs of the file system that holds the drive's root.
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
  int Rename(std::string_view from, std::string_view to) override;
  unsigned ExecuteBits(int handle) override;
  // In the kernel where it can (copy_file_range), sparing the copy through `buf`.
  BlockCopy CopyBlock(int from, int to, std::span<std::uint8_t> buf) override;
  std::string GetEnv(std::string_view name) override;
  std::uint16_t BlockParagraphs() override;
  int ResizeBlock(std::uint16_t paragraphs) override;
  std::uint32_t HeapFreeBytes() override;
  void SetHeapFreeBytes(std::uint32_t bytes) override;

 protected:
  int RunProgram(std::string_view path, std::string_view params) override;

 private:
  // A DOS path resolved below its drive's root. Calls reach the file through a descriptor
  // of `root` and `relative` (beneath.h), never through `host`, which may have changed.
  struct Target {
    int error = kErrorNone;
    std::string host;
    bool exists = false;
    bool is_root = false;
    std::string root;                   // the drive's real root
    std::shared_ptr<UniqueFd> root_fd;  // and a descriptor of it
    std::string relative;               // host path below it, "" for the root itself
    DosPath dos;                        // the drive and the components below its root
    HostPath found;                     // the lookup's result, with the last name's directory
  };
  // A drive's root as found last: its real path and a descriptor of it, and one to flush
  // its file system through (invalid when the root cannot be read).
  struct KnownRoot {
    std::string path;
    std::shared_ptr<UniqueFd> fd;
    std::shared_ptr<UniqueFd> flush_fd;
  };
  struct OpenFile {
    int fd;
    OpenMode mode;
    // The host file's mode as it was opened, when known: its execute bits are asked for
    // every file copied.
    std::optional<mode_t> host_mode;
  };

  const DriveEntry* Drive(int drive) const;
  // A or B (by number, 0 = the current drive), which answer even without a table line.
  bool IsFloppyLetter(int drive) const;
  // The host directory of the current drive's current directory; empty when there is none.
  std::string ChildDirectory();
  Target Resolve(std::string_view path, LastName last_name = LastName::kLookedUp);
  // `path` as spelled below its drive's root, not looked up (its `relative` empty when it
  // names no file below a root with a disk in the drive).
  Target ResolveAsSpelled(std::string_view path);
  // `path` resolved like Resolve, but from the directory of `sibling`'s last component when
  // it names a file in that same directory (a copy's temporary name and its target).
  Target ResolveBeside(const Target& sibling, std::string_view path, LastName last_name);
  // Fills in `target` from the lookup of its DOS path.
  static void FinishTarget(Target& target, Result<HostPath> host);
  // The root of the disk in the drive (its path empty when there is none). Kept per root
  // while that directory exists, since resolving the links of a long root path and opening
  // it for every call cost more than the call.
  KnownRoot RootOf(const DriveEntry& entry);
  // An existing ordinary file of `target` open with `flags`, or the DOS error; 5 for
  // anything but an ordinary file. Its host mode goes to `host_mode` when given.
  Result<int> OpenExistingFile(const Target& target, int flags, mode_t* host_mode = nullptr);
  // The DOS error unless `target` names an ordinary file that is not read-only.
  int CheckWritableFile(const Target& target);
  // Makes the file of `target`, which must not exist; the DOS error when it does (80).
  Result<int> CreateMissing(const Target& target, mode_t mode);
  std::optional<std::string> ProgramPath(std::string_view dos_path);
  std::vector<std::string> ChildEnvironment(const std::string& drives_file) const;
  int RunWithTable(const std::function<int(const std::vector<std::string>&)>& run);
  int AddHandle(int fd, OpenMode mode, std::optional<mode_t> host_mode = std::nullopt);
  const OpenFile* Handle(int handle) const;
  // Keeps the directory's names up to date for a file or directory just made there.
  void NoteMade(const std::string& host);
  void NoteRemoved(const std::string& host);
  // The same for a rename within one directory, in one step; `dir_now` is the directory's
  // stat taken since, when there is one.
  void NoteRenamed(const std::string& from, const std::string& to,
                   const struct stat* dir_now = nullptr);
  // Rename, with the target's last name looked up as `target_name` says.
  int RenameTo(std::string_view from, std::string_view to, LastName target_name);
  // Before a file replaces `target`: the DOS error unless `target` may be replaced, and the
  // bytes of `source` on the disk.
  int PrepareReplacement(const Target& source, const Target& target);
  // The directories of a rename: the source's parent and the target's, the same descriptor
  // when both names are in one directory (opened once).
  struct RenameDirs {
    BeneathParent old_parent;
    BeneathParent new_parent;  // only when not the same parent
    bool same_parent = false;
    int new_dir = -1;
    std::string new_name;
  };
  static RenameDirs OpenRenameDirs(const Target& source, const Target& target);
  // Keeps the directories' names up to date after the rename.
  void NoteRenameDone(const Target& source, const Target& target, const RenameDirs& dirs);
  static BlockCopy FullDiskBlock(int fd, std::size_t written, std::size_t block);

  DriveTable table_;
  int current_drive_ = 0;
  std::array<std::string, 27> current_dirs_;
  std::map<int, OpenFile> handles_;
  mode_t umask_ = 022;
  std::uint16_t block_paragraphs_;
  std::uint32_t heap_free_bytes_;
  std::function<void()> before_run_, after_run_;
  HostNameCache names_;
  std::map<std::string, KnownRoot> roots_;
};

}  // namespace dos
