// The station's Qt front-end: the punch window (dialog template 1), the job-type dialog
// (template 2) and the three status lines. Both dialogs come from Designer .ui files whose
// controls carry their template id ("controlId") and their place in dialog units
// ("dialogRect"); LayOutDialog turns dialog units into pixels from the dialog's font, so that
// the windows scale with the font and the screen's resolution. The punch window is the panel
// of one Station: OK (or Enter) runs its lookup, Cancel empties the number field, HELP shows
// the instruction box, Close ends the program. While a command runs, the window takes no
// other input: an application event filter swallows the keys, clicks and wheel turns meant for
// it. Pauses go through the waiter the window is given, in the program an EventLoopWaiter,
// whose nested event loop keeps the window painting each status text during its pause. A modal
// dialog opened meanwhile (the chooser, the help box) gets its input. The exception is the next
// employee during a punch: the number field takes what is typed, and an Enter (or OK) then starts
// that lookup as soon as the punch is over; at most one waits.
#pragma once

#include <QDialog>
#include <QFont>
#include <QLocale>
#include <QRect>
#include <filesystem>
#include <memory>
#include <optional>

#include "common/waiter.h"
#include "ferrow/data/calendar.h"
#include "ferrow/station/panel.h"
#include "ferrow/station/punch.h"

class QButtonGroup;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
namespace Ui {
class PunchWindow;
class ZoneDialog;
}  // namespace Ui

namespace ferrow {

class Keypad;

// Dialog units of a font: x is a quarter of the average character width, y an eighth of the
// character height.
struct DialogUnits {
  double char_width = 0;
  double char_height = 0;

  static DialogUnits Of(const QFont& font);
  int X(int du) const;
  int Y(int du) const;
  // A template rectangle (origin at the lower left of a dialog `dialog_cy` units high, y up)
  // as a widget rectangle (origin at the top left, y down).
  QRect ToPixels(const QRect& du, int dialog_cy) const;
};

// Sizes `dialog` (fixed, not resizable) and places every child that has a "dialogRect", all
// from the dialog's font. Returns the dialog's own template rectangle.
QRect LayOutDialog(QWidget& dialog);

// Moves a laid-out top-level dialog to its template position: dialog units from the lower left
// corner of the primary screen's available area.
void PlaceOnDesktop(QWidget& dialog, const QRect& template_rect);

// The job-type dialog: the employee's full name, one radio button per zone ("N/A" buttons
// disabled), none selected at first, OK enabled once a zone is selected. Esc and the close
// button cancel.
class ZoneDialog : public QDialog {
  Q_OBJECT

 public:
  // `kiosk`: full-screen over the owner, only the zones that can be chosen, as finger-sized
  // buttons (two columns of them for more than four), and OK and Cancel the size of a key.
  ZoneDialog(const ZoneChoice& choice, QWidget* owner, bool kiosk = false);
  ~ZoneDialog() override;

  // The zone (1..10) selected, if any.
  std::optional<int> Zone() const;

 private:
  std::unique_ptr<Ui::ZoneDialog> ui_;
  QButtonGroup* zones_;
};

struct WindowOptions {
  // Names the station's journal file (see Station).
  std::string station_name = HostName();
  StationOptions station;
  // Full-screen for a wall-mounted or touch screen: a large live clock over the number field, the
  // status lines and an on-screen keypad, laid out for the screen (kiosk_layout.h); no frame,
  // and closed only by Ctrl-Alt-Q and a confirmation. The last punch's lines stay for 10 s. The
  // "Time:" text is in hours and minutes there, whatever `station` says.
  bool kiosk = false;
};

// The kiosk clock's form of the time: the locale's short form, hours and minutes only.
QString KioskTimeFormat(const QLocale& locale);

class PunchWindow : public QDialog, public Panel {
  Q_OBJECT

 public:
  // The commands of the window's buttons and its system menu.
  enum class Command { kOk = 106, kCancel = 107, kHelp = 108, kClose = 0x8004 };

  // `waiter` must keep the event loop running while it waits (EventLoopWaiter).
  PunchWindow(const Clock& clock, waiting::Waiter& waiter, std::filesystem::path data_dir,
              WindowOptions options = {});
  ~PunchWindow() override;

  // The window's commands: OK, Cancel, HELP and close (once `about_dlg`).
  void HandleCommand(Command command);

  // The panel.
  void SetStatus(int line, std::string_view text) override;
  std::string ReadNumber() override;
  void ClearNumber() override;
  std::optional<int> ChooseZone(const ZoneChoice& choice) override;
  // The number field takes the PIN, masked, with the keyboard and the keypad alike; OK (or
  // Enter) ends it, Cancel and the timeout cancel.
  std::optional<std::string> ReadPin(std::chrono::milliseconds timeout) override;
  void ShowHelp(std::string_view title, std::string_view text) override;

  bool Busy() const { return busy_ > 0; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* target, QEvent* event) override;
  // Esc would close a dialog; the station stays open.
  void reject() override {}

 private:
  class InputBlock;
  class BusyScope;

  static StationOptions KioskStationOptions(const WindowOptions& options);
  // One OK: the lookup and its punch, with the number field live for the next employee.
  void Punch();
  QLabel* StatusLine(int line) const;
  // The kiosk: its layout over the window's present size, its clock, its way out.
  void SetUpKiosk();
  void LayOutKiosk();
  void ShowClock();
  void ConfirmClose();
  static bool IsKioskQuit(const QEvent* event);  // Ctrl-Alt-Q

  std::unique_ptr<Ui::PunchWindow> ui_;
  std::unique_ptr<InputBlock> input_block_;
  WindowOptions options_;
  const Clock& clock_;
  waiting::Waiter& waiter_;
  QLabel* kiosk_time_ = nullptr;  // the kiosk's clock: time and date
  QLabel* kiosk_date_ = nullptr;
  QLabel* kiosk_hours_ = nullptr;  // the employee's hours after a clock-out
  std::unique_ptr<Keypad> keypad_;
  QTimer* linger_ = nullptr;      // the kiosk: the last punch's lines stay until it runs out
  bool close_confirmed_ = false;  // the kiosk's Ctrl-Alt-Q was confirmed
  int busy_ = 0;
  bool type_ahead_ = false;          // a punch runs: typing and Enter are kept for the next one
  bool lookup_waiting_ = false;      // Enter (or OK) was pressed during the punch
  QEventLoop* pin_entry_ = nullptr;  // while the number field takes a PIN: OK ends it
  Station station_;
};

}  // namespace ferrow
