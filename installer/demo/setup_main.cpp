// The demo distribution's post-install program, SETUP on the last disk. The installer runs it
// through the command interpreter as "A:\SETUP C FERROW A": the target drive letter, the
// target directory and the source drive letter. It reaches the drives the way the installer
// does, through the drive table handed to every child (INSTALLER_DRIVES), checks that the
// station, the admin tool and both data files arrived in the target directory, and writes
// what it found to SETUP.LOG there. Its exit code is 0 when everything is in place, 1 when
// a file is missing and 2 for a bad command line or drive table.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "installer/dos/host_dos.h"

namespace {

constexpr const char* kLogName = "SETUP.LOG";
constexpr std::string_view kProductFiles[] = {"ferrow", "ferrow-admin", "employee.dat",
                                              "tcinit.dat"};

bool IsDriveLetter(std::string_view arg) {
  return arg.size() == 1 && ((arg[0] >= 'A' && arg[0] <= 'Z') || (arg[0] >= 'a' && arg[0] <= 'z'));
}

bool Found(dos::Dos& dos, const std::string& path) {
  dos::SearchRec rec;
  return dos.FindFirst(path, dos::kAttrArchive, rec) == dos::kErrorNone;
}

bool WriteLog(dos::Dos& dos, const std::string& path, const std::string& text) {
  const dos::Result<int> log = dos.Create(path, 0);
  if (!log.Ok()) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const dos::Result<std::size_t> written = dos.Write(log.value, {bytes, text.size()});
  const int closed = dos.Close(log.value);
  return written.Ok() && written.value == text.size() && closed == dos::kErrorNone;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || !IsDriveLetter(argv[1]) || !IsDriveLetter(argv[3])) {
    std::fprintf(stderr, "usage: SETUP TARGET-DRIVE TARGET-DIRECTORY SOURCE-DRIVE\n");
    return 2;
  }
  std::string error;
  auto dos = dos::HostDos::FromEnvironment(error);
  if (!dos) {
    std::fprintf(stderr, "SETUP: %s\n", error.c_str());
    return 2;
  }
  const std::string target = std::string(argv[1]) + ":\\" + argv[2];
  std::printf("Setting up the Ferrow time clock in %s (from drive %s:)\n", target.c_str(), argv[3]);
  std::string log = "Ferrow time clock installed in " + target + " from drive " + argv[3] + ":\r\n";
  bool complete = true;
  for (std::string_view name : kProductFiles) {
    const bool here = Found(*dos, target + "\\" + std::string(name));
    complete = complete && here;
    log += std::string(name) + (here ? ": in place\r\n" : ": MISSING\r\n");
  }
  log += complete ? "Ready: start the station in this directory.\r\n"
                  : "Incomplete: insert the missing disks and install again.\r\n";
  if (!WriteLog(*dos, target + "\\" + kLogName, log)) {
    std::fprintf(stderr, "SETUP: cannot write %s\\%s\n", target.c_str(), kLogName);
    return 1;
  }
  return complete ? 0 : 1;
}
