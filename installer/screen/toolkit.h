// The installer's text-screen toolkit: one object that owns the screen model, the console
// state (current foreground and background, Caps Lock) and the last key, and draws, reads
// keys, sounds tones and pauses through a backend and a waiter. Drawing only changes the
// model; the model is presented whenever the program is about to wait (for a key, a pause or
// a tone) or hands the terminal to a child program, on Flush, and on FlushIfDue for work
// that changes the screen while it runs.
//
// Positions are 1-based columns 1..80 and rows 1..25; anything outside is clipped. Colours
// are PC attribute bytes, background * 16 + foreground. Texts are code page 437 byte strings
// of at most 255 characters.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/waiter.h"
#include "installer/screen/backend.h"
#include "installer/screen/heap.h"
#include "installer/screen/key_codes.h"
#include "installer/screen/screen_model.h"

namespace installer::screen {

inline constexpr std::size_t kMaxText = 255;

// A text as the installer stores it: the first 255 characters.
std::string StoreText(std::string_view text);

// Ends the program: main restores the terminal, writes `what()` (when not empty) and exits
// with `ExitCode()`.
class ScreenExit : public std::runtime_error {
 public:
  ScreenExit(int exit_code, const std::string& message)
      : std::runtime_error(message), exit_code_(exit_code) {}
  int ExitCode() const { return exit_code_; }

 private:
  int exit_code_;
};

// The stop when there is no room for a screen snapshot.
ScreenExit NoRoomForScreen();

// Box styles of FrameBox and TitledFrameBox.
inline constexpr int kSingleLineBox = 1;  // ┌─┐│└┘
inline constexpr int kDoubleLineBox = 2;  // ╔═╗║╚╝

class Toolkit {
 public:
  Toolkit(ScreenBackend& backend, waiting::Waiter& waiter);
  Toolkit(const Toolkit&) = delete;
  Toolkit& operator=(const Toolkit&) = delete;

  // Writing on the screen.
  void PutText(int col, int row, std::uint8_t attr, std::string_view text);
  void CenterText(int row, std::uint8_t attr, std::string_view text);
  void ColorBlock(int x1, int y1, int x2, int y2, std::uint8_t attr);
  void BlankBlock(int x1, int y1, int x2, int y2);
  void FrameBox(int x1, int y1, int x2, int y2, std::uint8_t attr, int style);
  void TitledFrameBox(int x1, int y1, int x2, int y2, std::uint8_t border_attr,
                      std::uint8_t title_attr, std::uint8_t interior_attr, int style,
                      std::string_view title);
  void ShowCursor();
  void HideCursor();

  // Keyboard. WaitForKey returns the code it waited for, which LastKey gives until the next
  // wait (0 before the first).
  int WaitForKey();
  int LastKey() const { return last_key_; }
  // While Caps Lock is on, the letters a to z arrive as A to Z.
  void SetCapsLock(bool on) { caps_lock_ = on; }
  bool CapsLock() const { return caps_lock_; }
  // Ctrl-F4 changes the disks of the floppy drives: with a hook set, WaitForKey calls it and
  // goes on waiting instead of returning the key. The installer's main connects the DOS
  // layer's disk change (dos::Dos::ChangeDisks).
  void SetDiskChangeHook(std::function<void()> hook) { disk_change_ = std::move(hook); }

  bool IsColorDisplay() const { return backend_.IsColorDisplay(); }

  // Console.
  void SetForeground(int color);  // 0..15
  void SetBackground(int color);  // 0..7
  std::uint8_t TextAttr() const { return text_attr_; }
  void ClearScreen();
  void MoveCursor(int col, int row);
  void StartTone(int hz);
  void StopTone();
  void Pause(int ms);

  // Shows the model now if it changed since it was last shown.
  void Flush();
  // Flush, but only when `interval` has passed since the model was last shown: for work
  // that changes the screen faster than anybody reads it (and than a terminal draws it).
  void FlushIfDue(std::chrono::milliseconds interval);
  // Around a child program: the terminal is handed over with the screen as it is, and the
  // screen is shown again afterwards (for dos::HostDos::SetAroundRun).
  void SuspendScreen();
  void ResumeScreen();

  // The run's heap requests (heap.h).
  Heap& RunHeap() { return heap_; }

  const ScreenModel& Model() const { return model_; }
  ScreenModel& Model() {
    dirty_ = true;
    return model_;
  }

 private:
  // Visits every on-screen cell of the rectangle.
  template <typename F>
  void ForEachCell(int x1, int y1, int x2, int y2, F&& f);

  ScreenBackend& backend_;
  waiting::Waiter& waiter_;
  ScreenModel model_;
  Heap heap_;
  std::uint8_t text_attr_ = kDefaultAttr;
  bool caps_lock_ = false;
  int last_key_ = 0;
  bool dirty_ = true;
  std::optional<std::chrono::steady_clock::time_point> last_shown_;
  std::function<void()> disk_change_;
};

// A saved copy of the whole screen: every cell, the cursor's place and shape.
class ScreenSnapshot {
 public:
  // Makes room for a snapshot on the toolkit's heap. When there is none: NoRoomForScreen()
  // with null results asked for, else the heap's run-time error 203.
  static std::unique_ptr<ScreenSnapshot> Create(Toolkit& toolkit);

  explicit ScreenSnapshot(Toolkit& toolkit) : toolkit_(toolkit) {}

  void Save();
  void Restore();

 private:
  Toolkit& toolkit_;
  ScreenModel saved_;
};

// Removes `ch` from `text`: mode 'L' leading, 'R' trailing, 'B' both ends, 'A' everywhere.
// Any other mode leaves the text as it is.
std::string TrimText(char mode, char ch, std::string_view text);

// The decimal text of a 32-bit value.
std::string NumberToText(std::int32_t value);

}  // namespace installer::screen
