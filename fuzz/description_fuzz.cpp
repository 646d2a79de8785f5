// The description reader on arbitrary file contents: it never crashes, always finds the
// file, stops only with error 106 (a malformed number: the in-memory DOS fails no call),
// caught here as the exception it is rather than as an exit, and keeps every text within
// 255 bytes and free of CR and Ctrl-Z.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/description.h"
#include "installer/runtime/runtime_error.h"
#include "tests/support/fake_dos.h"

namespace {

bool TextIsSound(const std::string& text) {
  return text.size() <= 255 && text.find('\r') == std::string::npos &&
         text.find('\x1A') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dos::FakeDos fake;
  fake.AddDrive('A', dos::DriveKind::kFloppy1440K);
  fake.AddFile("A:\\INSTALL.DAT", std::string_view(reinterpret_cast<const char*>(data), size));
  installer::InstallDescription d;
  try {
    if (!installer::ReadDescription(fake, 'A', d)) std::abort();
  } catch (const runtime::RunTimeError& stop) {
    if (stop.code != runtime::kRunTimeInvalidNumber) std::abort();
    return 0;
  }
  for (const std::string* text :
       {&d.FooterText, &d.TitleText, &d.TargetDir, &d.StartCommand, &d.PostInstallProgram}) {
    if (!TextIsSound(*text)) std::abort();
  }
  if (fake.OpenHandles() != 0) std::abort();
  return 0;
}
