// installer: copies the product from its distribution disks onto a local hard drive or a
// network drive. It is started from the drive that holds disk 1 (the current directory on
// a floppy drive of the drive table in INSTALLER_DRIVES, or of the host's mounts without
// it) and takes no arguments. The DOS services run over the host (the drive table), the
// screen is the terminal; around a child program the terminal is handed over, and Ctrl-F4
// inserts the next disk of every multi-disk drive. A run-time error stop gives the terminal
// back with the last screen on it, prints "Runtime error NNN at SSSS:OOOO." and exits with
// NNN.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "installer/completion.h"
#include "installer/copying.h"
#include "installer/description.h"
#include "installer/dos/host_dos.h"
#include "installer/drives.h"
#include "installer/screen/heap.h"
#include "installer/screen/menu.h"
#include "installer/screen/prompt.h"
#include "installer/screen/terminal.h"
#include "installer/screen/toolkit.h"
#include "installer/sequence.h"
#include "installer/services/filecopy.h"
#include "installer/services/launcher.h"
#include "installer/state.h"

namespace {

// Every unit's run-time error segment, this one's first: a reported location names one unit.
constexpr std::uint16_t kSegmentMain = 0x0001;
constexpr std::array kSegments{kSegmentMain,
                               installer::kSegmentDescription,
                               installer::kSegmentDrives,
                               installer::kSegmentState,
                               installer::kSegmentSequence,
                               installer::kSegmentCopying,
                               installer::kSegmentCompletion,
                               installer::screen::kSegmentToolkit,
                               installer::screen::kSegmentMenu,
                               installer::screen::kSegmentPrompt,
                               installer::services::kSegmentFileCopy,
                               installer::services::kSegmentLauncher};

constexpr bool AllDistinct() {
  for (std::size_t i = 0; i < kSegments.size(); ++i) {
    for (std::size_t j = i + 1; j < kSegments.size(); ++j) {
      if (kSegments[i] == kSegments[j]) return false;
    }
  }
  return true;
}
static_assert(AllDistinct(), "two units share a run-time error segment");

}  // namespace

int main() {
  std::string error;
  std::unique_ptr<dos::HostDos> host = dos::HostDos::FromEnvironment(error);
  if (!host) {
    std::fprintf(stderr, "installer: %s\n", error.c_str());
    return 1;
  }
  return installer::screen::RunOnTerminal([&](installer::screen::Toolkit& toolkit) {
    host->SetAroundRun([&] { toolkit.SuspendScreen(); }, [&] { toolkit.ResumeScreen(); });
    toolkit.SetDiskChangeHook([&] { host->ChangeDisks(); });
    try {
      return installer::RunInstaller(toolkit, *host);
    } catch (...) {
      toolkit.Flush();  // a stop leaves the screen it happened on, with its message below
      throw;
    }
  });
}
