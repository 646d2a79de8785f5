// screen-demo: shows what the terminal backend does with the toolkit. It draws boxes of both
// styles in several attributes and a row of the sixteen foreground colours, then echoes the
// code of every key pressed until q. c switches Caps Lock, b beeps, Ctrl-F4 counts disk
// changes through the toolkit's hook, x runs a child program ($SCREEN_DEMO_CHILD, a shell
// command) on the terminal, e makes a heap request fail (run-time error 203) and n makes a
// snapshot fail with null results asked for (the toolkit's stop, exit code 0). On q it leaves
// a closing line and the cursor below it.
#include <cstdlib>
#include <string>

#include "installer/screen/terminal.h"
#include "installer/screen/toolkit.h"

namespace {

using installer::screen::NumberToText;
using installer::screen::ScreenSnapshot;
using installer::screen::Toolkit;

constexpr int kKeyRow = 16;

void DrawScreen(Toolkit& tk) {
  tk.SetForeground(0);
  tk.SetBackground(3);
  tk.ClearScreen();
  tk.CenterText(1, 30, " Screen demo ");
  tk.ColorBlock(1, 1, 80, 1, 30);
  tk.TitledFrameBox(3, 3, 38, 9, 27, 31, 30, 1, "Single line");
  tk.PutText(5, 5, 0, "light cyan border on blue");
  tk.PutText(5, 6, 0, "yellow text inside");
  tk.FrameBox(42, 3, 77, 9, 113, 2);
  tk.PutText(44, 5, 0, "double line, blue on grey");
  tk.PutText(44, 6, 0, "\x01 \x03 \xB0\xB1\xB2\xDB \x9B \xE1");
  tk.PutText(3, 12, 48, "Colours:");
  for (int fg = 0; fg < 16; ++fg) {
    // Attribute 0 (black on black) would keep the cells' colours: colour the cells apart.
    const int col = 13 + fg * 4;
    tk.PutText(col, 12, 0, NumberToText(fg));
    tk.ColorBlock(col, 12, col + 2, 12, static_cast<std::uint8_t>(fg == 0 ? 0x70 : fg));
  }
  tk.PutText(3, kKeyRow, 0, "Key:");
  tk.CenterText(25, 31, " q quit  c Caps Lock  b beep  x child  e, n heap stops  Ctrl-F4 disks ");
  tk.ColorBlock(1, 25, 80, 25, 31);
  tk.HideCursor();
}

void ShowKey(Toolkit& tk, int key, int disk_changes) {
  tk.BlankBlock(8, kKeyRow, 40, kKeyRow + 2);
  tk.PutText(8, kKeyRow, 0, NumberToText(key));
  tk.PutText(8, kKeyRow + 1, 0, std::string("Caps Lock ") + (tk.CapsLock() ? "on" : "off"));
  tk.PutText(8, kKeyRow + 2, 0, "Disk changes " + NumberToText(disk_changes));
}

void RunChild(Toolkit& tk) {
  const char* command = std::getenv("SCREEN_DEMO_CHILD");
  tk.SuspendScreen();
  const int status = std::system(command != nullptr ? command : "echo a child program; sleep 1");
  tk.ResumeScreen();
  tk.PutText(42, kKeyRow, 0, "Child ended with " + NumberToText(status));
}

int Demo(Toolkit& tk) {
  int disk_changes = 0;
  tk.SetDiskChangeHook([&] {
    ++disk_changes;
    ShowKey(tk, tk.LastKey(), disk_changes);
    tk.Flush();
  });
  DrawScreen(tk);
  for (;;) {
    const int key = tk.WaitForKey();
    if (key == 'c' || key == 'C') tk.SetCapsLock(!tk.CapsLock());
    ShowKey(tk, key, disk_changes);
    if (key == 'q' || key == 'Q') break;
    if (key == 'b' || key == 'B') {
      tk.StartTone(440);
      tk.Pause(100);
      tk.StopTone();
    }
    if (key == 'x' || key == 'X') RunChild(tk);
    if (key == 'e' || key == 'E' || key == 'n' || key == 'N') {
      tk.RunHeap().SetNullResults(key == 'n' || key == 'N');
      tk.RunHeap().FailAfter(0);
      ScreenSnapshot::Create(tk);
    }
  }
  tk.PutText(3, 20, 0, "Done: this screen stays after the demo ends.");
  tk.MoveCursor(3, 21);
  tk.ShowCursor();
  return 0;
}

}  // namespace

int main() { return installer::screen::RunOnTerminal(Demo); }
