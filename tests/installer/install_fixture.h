// A machine for the installer's sequence tests: a fake DOS with a three-disk floppy drive A
// (the current drive) and a fixed drive C, the toolkit on the scripted terminal, and a
// session as the sequence leaves it before copying. Keys are answered with Answer(), which
// also keeps the screen shown at that key read, so that a test can check every prompt and
// message the user saw.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "installer/screen/key_codes.h"
#include "installer/screen/menu.h"
#include "installer/screen/toolkit.h"
#include "installer/state.h"
#include "tests/support/fake_dos.h"
#include "tests/support/scripted_terminal.h"

namespace installer::testing {

// The fake DOS with a look at the screen whenever a file of the source drive A is opened
// and whenever a drive is flushed.
class WatchedDos : public dos::FakeDos {
 public:
  dos::Result<int> Open(std::string_view path, dos::OpenMode mode) override {
    if (on_source_open && path.starts_with("A:")) on_source_open(path);
    return FakeDos::Open(path, mode);
  }
  int FlushDrive(int drive) override {
    if (on_flush) on_flush();
    return FakeDos::FlushDrive(drive);
  }
  std::function<void(std::string_view)> on_source_open;
  std::function<void()> on_flush;
};

class InstallFixture : public ::testing::Test {
 protected:
  InstallFixture() {
    dos.AddDrive('A', dos::DriveKind::kFloppy1440K, 3);
    dos.AddDrive('C', dos::DriveKind::kFixed);
    dos.current_drive = 1;
    screen::MenuStartUp(toolkit);
    toolkit.SetDiskChangeHook([this] { dos.ChangeDisks(); });
    session.SourceDrive = 'A';
    session.TargetDrive = 'C';
    session.DiskCount = 1;
    session.InstallDescription.TitleText = "Product";
    session.InstallDescription.FooterText = "Footer";
    session.InstallDescription.TargetDir = "APPS";
    session.InstallDescription.StartCommand = "RUN";
  }

  // Answers the next key read with `key`, keeping the screen shown then.
  void Answer(int key) {
    term.PushAction([this](const screen::ScreenModel& shown) { seen.push_back(shown); });
    term.PushKey(key);
  }
  // Ctrl-F4 at the next key read: the next disk goes into drive A.
  void ChangeDisk() { term.PushKey(screen::kKeyCtrlF4); }

  // Whether a screen seen at a key read shows `text` on `row`.
  bool SawOnRow(int row, std::string_view text) const {
    for (const screen::ScreenModel& shown : seen) {
      if (shown.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  static bool Shows(const screen::ScreenModel& screen, std::string_view text) {
    for (int row = 1; row <= screen::kRows; ++row) {
      if (screen.RowText(row).find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool Saw(std::string_view text) const {
    for (int row = 1; row <= screen::kRows; ++row) {
      if (SawOnRow(row, text)) return true;
    }
    return false;
  }

  std::string Row(int row) const { return toolkit.Model().RowText(row); }
  std::string Trimmed(int row) const { return screen::TrimText('B', ' ', Row(row)); }
  bool ScreenBlank() const {
    for (int row = 1; row <= screen::kRows; ++row) {
      if (!Trimmed(row).empty()) return false;
    }
    return true;
  }

  WatchedDos dos;
  screen::ScriptedTerminal term;
  screen::Toolkit toolkit{term, term.waiter()};
  InstallSession session;
  std::vector<screen::ScreenModel> seen;
};

}  // namespace installer::testing
