// The disk copy over the DOS directory search: a search with attribute 20h of the source
// drive's root returns its ordinary and read-only files (no hidden or system file, no
// directory, no volume label), and each is copied by CopyOneFile into the target directory.
// Messages are shown over the copy box and the screen is put back after them, so that the
// next file's name appears in the box again.
#include "installer/copying.h"

#include <memory>

#include "installer/dos/runtime_error.h"
#include "installer/services/filecopy.h"

namespace installer {
namespace {

using screen::NumberToText;
using screen::ScreenSnapshot;
using screen::StoreText;
using screen::Toolkit;

constexpr dos::CodeLocation kMakeDirectoryFailed{dos::kSegmentCopying, 0x0010};

constexpr int kFileNameRow = 11;
constexpr std::uint8_t kPromptFooterAttr = 30;
constexpr const char* kPromptFooter = " Press ENTER to continue or ESC to abort ";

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
  if (error != dos::kErrorNone) dos::RunTimeStop(error, kMakeDirectoryFailed);
}

// Asks for disk `disk`; true when Enter says it is in the drive. After Enter the copy box
// comes back from `copy_box`; after Esc the prompt stays until the next screen draws over
// it, and `copy_box` is kept for the next prompt, since the screen then holds the prompt.
bool PromptForDisk(Toolkit& toolkit, const InstallSession& session, int disk,
                   std::unique_ptr<ScreenSnapshot>& copy_box) {
  if (!copy_box) {
    copy_box = ScreenSnapshot::Create(toolkit);
    copy_box->Save();
  }
  toolkit.BlankBlock(1, 25, 80, 25);
  toolkit.CenterText(25, kPromptFooterAttr, kPromptFooter);
  const bool inserted = AskOk(
      toolkit, "Please insert disk #" + NumberToText(disk) + " into drive " + session.SourceDrive);
  if (inserted) {
    copy_box->Restore();
    copy_box.reset();
  }
  return inserted;
}

}  // namespace

void DrawCopyBox(Toolkit& toolkit, const std::string& title) {
  toolkit.TitledFrameBox(kCopyBoxLeft, kCopyBoxTop, kCopyBoxRight, kCopyBoxBottom,
                         kCopyBoxBorderAttr, kCopyBoxTitleAttr, kCopyBoxInteriorAttr,
                         screen::kSingleLineBox, title);
}

std::string TargetDirectoryPath(const InstallSession& session) {
  return StoreText(std::string(1, session.TargetDrive) + ":\\" +
                   session.InstallDescription.TargetDir);
}

void CopyAllDisks(Toolkit& toolkit, dos::Dos& dos, const InstallSession& session) {
  const std::string target = TargetDirectoryPath(session);
  toolkit.ClearScreen();
  DrawFrameBars(toolkit, session);
  DrawCopyBox(toolkit, StoreText("Now copying to " + target));
  MakeTargetDirectory(dos, target);
  CopyDisk(toolkit, dos, session, 1);
  std::unique_ptr<ScreenSnapshot> copy_box;
  for (int disk = 2; disk <= session.DiskCount; ++disk) {
    if (PromptForDisk(toolkit, session, disk, copy_box)) CopyDisk(toolkit, dos, session, disk);
  }
}

void CopyDisk(Toolkit& toolkit, dos::Dos& dos, const InstallSession& session, int disk) {
  const std::string source_root = std::string(1, session.SourceDrive) + ":\\";
  const std::string target_dir = TargetDirectoryPath(session) + "\\";
  dos::SearchRec rec;
  int found = dos.FindFirst(source_root + "*.*", dos::kAttrArchive, rec);
  if (DiskUnreadable(found)) {
    Report(toolkit,
           "Unable to read disk #" + NumberToText(disk) + " in drive " + session.SourceDrive);
    return;
  }
  while (found == dos::kErrorNone) {
    toolkit.CenterText(kFileNameRow, kCopyBoxInteriorAttr, rec.name);
    const std::string source = StoreText(source_root + rec.name);
    const std::string target = StoreText(target_dir + rec.name);
    const std::uint8_t result = services::CopyOneFile(dos, source, target);
    // A copy that fails leaves the target as it was: a file of that name stays whole.
    if (result != services::CopyDone) Report(toolkit, "Unable to copy " + rec.name);
    toolkit.BlankBlock(kCopyBoxLeft + 1, kCopyBoxTop + 1, kCopyBoxRight - 1, kCopyBoxBottom - 1);
    found = dos.FindNext(rec);
  }
}

}  // namespace installer
