// The disk copy over the DOS directory search: a search with attribute 20h of the source
// drive's root returns its ordinary and read-only files (no hidden or system file, no
// directory, no volume label), and each is copied by CopyOneFile into the target directory.
// Messages are shown over the copy box and the screen is put back after them, so that the
// next file's name appears in the box again.
#include "installer/copying.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "installer/dos/paths.h"
#include "installer/runtime/runtime_error.h"
#include "installer/services/filecopy.h"

namespace installer {
namespace {

using screen::NumberToText;
using screen::ScreenSnapshot;
using screen::StoreText;
using screen::Toolkit;

constexpr runtime::CodeLocation kMakeDirectoryFailed{kSegmentCopying, 0x0010};

constexpr std::uint8_t kPromptFooterAttr = 30;
constexpr const char* kPromptFooter = " Press ENTER to continue or ESC to abort ";
constexpr int kBoxInteriorWidth = kCopyBoxRight - kCopyBoxLeft - 1;

// A message over the copy box; the box comes back afterwards. Enter and Esc both go on.
void Report(Toolkit& toolkit, const std::string& text) {
  auto saved = ScreenSnapshot::Create(toolkit);
  saved->Save();
  AskOk(toolkit, text);
  saved->Restore();
}

// The directory search of a disk failed for another reason than finding nothing: no disk
// in the drive, or a drive that cannot be read.
bool DiskUnreadable(int search_result) {
  return search_result != dos::kErrorNone && search_result != dos::kErrorNoMoreFiles &&
         search_result != dos::kErrorFileNotFound;
}

void MakeTargetDirectory(dos::Dos& dos, const std::string& path) {
  dos::SearchRec found;
  if (dos.FindFirst(path, dos::kAttrDirectory, found) == dos::kErrorNone) return;
  const int error = dos.MakeDirectory(path);
  if (error != dos::kErrorNone) runtime::RunTimeStop(error, kMakeDirectoryFailed);
}

// The bar of the bytes copied of a disk's files, redrawn only when a cell changes.
class CopyBar {
 public:
  CopyBar(Toolkit& toolkit, std::uint64_t total) : toolkit_(toolkit), total_(total) {}

  // `done` bytes of the disk are copied.
  void Show(std::uint64_t done) {
    const int width = kCopyBarRight - kCopyBarLeft + 1;
    const int filled =
        total_ == 0 ? width
                    : static_cast<int>(std::min<std::uint64_t>(done, total_) * width / total_);
    if (filled == shown_) return;
    shown_ = filled;
    std::string cells(static_cast<std::size_t>(width), static_cast<char>(kCopyBarToDo));
    std::fill_n(cells.begin(), filled, static_cast<char>(kCopyBarDone));
    toolkit_.PutText(kCopyBarLeft, kCopyBarRow, kCopyBoxInteriorAttr, cells);
  }

 private:
  Toolkit& toolkit_;
  std::uint64_t total_;
  int shown_ = -1;
};

std::uint64_t DiskBytes(const dos::SearchRec& first) {
  std::uint64_t total = first.size;
  for (const dos::DirEntry& e : first.pending) total += e.size;
  return total;
}

// False for a file found on a disk that is not even tried: a host name that no DOS path
// can name, or a second name on the disk that DOS takes for the same file.
bool NameCopyable(const std::string& name, std::set<std::string>& seen) {
  if (name.find('\\') != std::string::npos) return false;
  return seen.insert(dos::UpperAscii(name)).second;
}

// Asks for disk `disk` with `text`; true when Enter says it is in the drive. The screen of
// the copy box is kept in `copy_box` until a disk is copied; a question asked again, and an
// Enter, put it back first.
bool AskForDisk(Toolkit& toolkit, const std::string& text, bool again,
                std::unique_ptr<ScreenSnapshot>& copy_box) {
  if (!copy_box) {
    copy_box = ScreenSnapshot::Create(toolkit);
    copy_box->Save();
  } else if (again) {
    copy_box->Restore();
  }
  toolkit.BlankBlock(1, 25, 80, 25);
  toolkit.CenterText(25, kPromptFooterAttr, kPromptFooter);
  const bool inserted = AskOk(toolkit, text);
  if (inserted) copy_box->Restore();
  return inserted;
}

// The disks copied in this run, by identity.
class CopiedDisks {
 public:
  explicit CopiedDisks(dos::Dos& dos, char drive) : dos_(dos), drive_(drive - 0x40) {}
  // Notes the disk now in the drive as disk `disk`.
  void Note(int disk) {
    dos::Result<std::string> id = dos_.DiskIdentity(drive_);
    if (id.Ok()) disks_.emplace_back(std::move(id.value), disk);
  }
  // The number of the disk now in the drive when it was copied already.
  std::optional<int> InDrive() const {
    dos::Result<std::string> id = dos_.DiskIdentity(drive_);
    if (!id.Ok()) return std::nullopt;
    for (const auto& [identity, disk] : disks_) {
      if (identity == id.value) return disk;
    }
    return std::nullopt;
  }

 private:
  dos::Dos& dos_;
  int drive_;
  std::vector<std::pair<std::string, int>> disks_;
};

std::string Counted(std::uint32_t count, const char* one, const char* many) {
  return NumberToText(static_cast<std::int32_t>(count)) + (count == 1 ? one : many);
}

// "disks #2, #4", or "2 disks" when `counted`.
std::string DiskList(const std::vector<int>& disks, bool counted) {
  if (counted) return Counted(static_cast<std::uint32_t>(disks.size()), " disk", " disks");
  std::string out = disks.size() == 1 ? "disk " : "disks ";
  for (std::size_t i = 0; i < disks.size(); ++i) {
    if (i > 0) out += ", ";
    out += "#" + NumberToText(disks[i]);
  }
  return out;
}

std::string MissingParts(const CopyOutcome& outcome, bool disks_counted) {
  std::vector<std::string> parts;
  if (outcome.unsaved_drive != '\0') {
    parts.push_back(std::string("drive ") + outcome.unsaved_drive + " not saved");
  }
  if (!outcome.skipped_disks.empty()) {
    parts.push_back(DiskList(outcome.skipped_disks, disks_counted) + " skipped");
  }
  if (!outcome.unreadable_disks.empty()) {
    parts.push_back(DiskList(outcome.unreadable_disks, disks_counted) + " unreadable");
  }
  if (outcome.files_not_copied > 0) {
    parts.push_back(Counted(outcome.files_not_copied, " file", " files") + " not copied");
  }
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

}  // namespace

std::string MissingText(const CopyOutcome& outcome, std::size_t width) {
  std::string by_number = MissingParts(outcome, false);
  return by_number.size() <= width ? by_number : MissingParts(outcome, true);
}

void DrawCopyBox(Toolkit& toolkit, const std::string& title) {
  toolkit.TitledFrameBox(kCopyBoxLeft, kCopyBoxTop, kCopyBoxRight, kCopyBoxBottom,
                         kCopyBoxBorderAttr, kCopyBoxTitleAttr, kCopyBoxInteriorAttr,
                         screen::kSingleLineBox, title);
}

std::string TargetDirectoryPath(const InstallSession& session) {
  return StoreText(std::string(1, session.TargetDrive) + ":\\" +
                   session.InstallDescription.TargetDir);
}

CopyOutcome CopyAllDisks(Toolkit& toolkit, dos::Dos& dos, const InstallSession& session) {
  const std::string target = TargetDirectoryPath(session);
  toolkit.ClearScreen();
  DrawFrameBars(toolkit, session);
  DrawCopyBox(toolkit, StoreText("Now copying to " + target));
  MakeTargetDirectory(dos, target);
  CopyOutcome outcome;
  CopiedDisks copied(dos, session.SourceDrive);
  // Only the prompt for a later disk asks which disk is in the drive: a one-disk install
  // does not read its disk's identity (every name and time on it) for nothing.
  if (session.DiskCount > 1) copied.Note(1);
  CopyDisk(toolkit, dos, session, 1, outcome);
  std::unique_ptr<ScreenSnapshot> copy_box;
  for (int disk = 2; disk <= session.DiskCount; ++disk) {
    std::string question =
        "Please insert disk #" + NumberToText(disk) + " into drive " + session.SourceDrive;
    bool again = false;
    for (;;) {
      if (!AskForDisk(toolkit, question, again, copy_box)) {
        outcome.skipped_disks.push_back(disk);
        break;
      }
      if (std::optional<int> in_drive = copied.InDrive()) {
        question = "This is disk #" + NumberToText(*in_drive) + ", please insert disk #" +
                   NumberToText(disk);
        again = true;
        continue;
      }
      copy_box.reset();
      copied.Note(disk);
      CopyDisk(toolkit, dos, session, disk, outcome);
      break;
    }
  }
  // One flush of the whole drive: a flush per file would cost seconds on a real disk.
  if (outcome.files_copied > 0 && dos.FlushDrive(session.TargetDrive - 0x40) != dos::kErrorNone) {
    outcome.unsaved_drive = session.TargetDrive;
  }
  return outcome;
}

void CopyDisk(Toolkit& toolkit, dos::Dos& dos, const InstallSession& session, int disk,
              CopyOutcome& outcome) {
  const std::string source_root = std::string(1, session.SourceDrive) + ":\\";
  const std::string target_dir = TargetDirectoryPath(session) + "\\";
  dos::SearchRec rec;
  int found = dos.FindFirst(source_root + "*.*", dos::kAttrArchive, rec);
  if (DiskUnreadable(found)) {
    outcome.unreadable_disks.push_back(disk);
    Report(toolkit,
           "Unable to read disk #" + NumberToText(disk) + " in drive " + session.SourceDrive);
    return;
  }
  CopyBar bar(toolkit, found == dos::kErrorNone ? DiskBytes(rec) : 0);
  bar.Show(0);
  std::uint64_t done = 0;
  std::set<std::string> names;
  bool first = true;
  while (found == dos::kErrorNone) {
    toolkit.CenterText(kFileNameRow, kCopyBoxInteriorAttr, rec.name.substr(0, kBoxInteriorWidth));
    // A new disk is shown at once; the files on it as often as the interval lets.
    if (first) {
      toolkit.Flush();
      first = false;
    } else {
      toolkit.FlushIfDue(kCopyPresentInterval);
    }
    bool copied = false;
    if (NameCopyable(rec.name, names)) {
      const std::string source = StoreText(source_root + rec.name);
      const std::string target = StoreText(target_dir + rec.name);
      copied = services::CopyOneFile(dos, source, target, [&](std::uint64_t file_done) {
                 bar.Show(done + file_done);
                 toolkit.FlushIfDue(kCopyPresentInterval);
               }) == services::CopyDone;
    }
    done += rec.size;
    if (copied) ++outcome.files_copied;
    if (!copied) {
      ++outcome.files_not_copied;
      Report(toolkit, "Unable to copy " + rec.name);
    }
    bar.Show(done);
    toolkit.BlankBlock(kCopyBoxLeft + 1, kCopyBoxTop + 1, kCopyBoxRight - 1, kCopyBarRow - 1);
    found = dos.FindNext(rec);
  }
  bar.Show(done);
  if (first) toolkit.Flush();  // a disk with no files: its empty copy box
  toolkit.FlushIfDue(kCopyPresentInterval);
}

}  // namespace installer
