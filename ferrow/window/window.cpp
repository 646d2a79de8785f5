// Status texts arrive as code page 437 bytes (names from the data files) and are shown decoded.
// The number field accepts only characters that code page 437 holds, so that what was typed
// always reaches the station as the bytes an employee number can hold.
#include "ferrow/window/window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDateTime>
#include <QEventLoop>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QValidator>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "ferrow/window/keypad.h"
#include "ferrow/window/kiosk_layout.h"
#include "ui_punch_window.h"
#include "ui_zone_dialog.h"

// Resources of a static library must be registered by hand (outside any namespace).
static void InitFerrowResources() { Q_INIT_RESOURCE(ferrow); }

namespace ferrow {
namespace {

constexpr char kControlId[] = "controlId";
constexpr char kDialogRect[] = "dialogRect";
constexpr char kIconPath[] = ":/ferrow/ferrow.svg";

constexpr std::string_view kOperationCancelled = "Operation Cancelled";
constexpr std::string_view kHelpDisplayed = "Help Box Displayed";
// The instruction: its first half is the box's title, the second half its text.
constexpr std::string_view kHelpTitle = "Type your ID number and press the ENTER key";
constexpr std::string_view kHelpText = "or the OK Button to Clock yourself IN or OUT";
constexpr std::chrono::milliseconds kCancelPause{1000};
// The number field's label while it takes a PIN.
constexpr std::string_view kPinLabel = "Enter your PIN:";

// The kiosk: the clock's band takes this share of the screen's height above the template, its
// time and date these shares of the band; the chooser has this many rows of its height (the
// name, five rows of zones, OK, and a margin).
constexpr int kKioskChooserColumns = 2;
constexpr int kKioskChooserOneColumn = 4;  // this many zones or fewer: one column
// The last punch's lines stay up this long in the kiosk, for a worker a few steps away.
constexpr std::chrono::milliseconds kKioskLinger{10'000};
constexpr int kClockTickMs = 1000;
constexpr std::string_view kCloseTitle = "ferrow";
constexpr std::string_view kCloseQuestion = "Close the time clock station?";

// The average character width is measured over the letters, as dialog units are defined.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QString FromStation(std::string_view bytes) { return QString::fromStdString(cp437::ToUtf8(bytes)); }

// A button takes "&" as the mark of a keyboard mnemonic; a zone named "R&D" must read so.
QString AsButtonText(std::string_view bytes) {
  return FromStation(bytes).replace(QLatin1Char('&'), QLatin1String("&&"));
}

// Input meant for the punch window, swallowed while it is busy.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// Accepts the text while code page 437 can hold every character of it.
class Cp437Validator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    return cp437::FromUtf8(input.toStdString()) ? Acceptable : Invalid;
  }
};

}  // namespace

DialogUnits DialogUnits::Of(const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString letters = QString::fromLatin1(kAlphabet);
  return {metrics.horizontalAdvance(letters) / static_cast<double>(letters.size()),
          metrics.height()};
}

int DialogUnits::X(int du) const { return static_cast<int>(std::lround(du * char_width / 4)); }
int DialogUnits::Y(int du) const { return static_cast<int>(std::lround(du * char_height / 8)); }

QRect DialogUnits::ToPixels(const QRect& du, int dialog_cy) const {
  const int top = Y(dialog_cy - (du.y() + du.height()));
  return {X(du.x()), top, X(du.x() + du.width()) - X(du.x()), Y(dialog_cy - du.y()) - top};
}

QRect LayOutDialog(QWidget& dialog) {
  const DialogUnits units = DialogUnits::Of(dialog.font());
  const QRect frame = dialog.property(kDialogRect).toRect();
  dialog.setFixedSize(units.X(frame.width()), units.Y(frame.height()));
  for (QWidget* child : dialog.findChildren<QWidget*>()) {
    const QVariant place = child->property(kDialogRect);
    if (place.isValid()) child->setGeometry(units.ToPixels(place.toRect(), frame.height()));
  }
  return frame;
}

void PlaceOnDesktop(QWidget& dialog, const QRect& template_rect) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const DialogUnits units = DialogUnits::Of(dialog.font());
  const QRect desktop = screen->availableGeometry();
  const int left = desktop.left() + units.X(template_rect.x());
  const int bottom = desktop.bottom() - units.Y(template_rect.y());
  dialog.move(left, std::max(desktop.top(), bottom + 1 - dialog.height()));
}

// ---- The job-type dialog ----

// Full-screen also without a window manager to honour the state (a bare X server on a
// kiosk): the window takes the screen's whole geometry itself.
void ShowFullScreen(QWidget& window) {
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    window.setGeometry(screen->geometry());
  window.setWindowState(Qt::WindowFullScreen);
}

ZoneDialog::ZoneDialog(const ZoneChoice& choice, QWidget* owner, bool kiosk)
    : QDialog(owner), ui_(std::make_unique<Ui::ZoneDialog>()), zones_(new QButtonGroup(this)) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  ui_->employeeName->setText(FromStation(choice.full_name));
  const std::array<QRadioButton*, kZoneCount> buttons = {
      ui_->zone1, ui_->zone2, ui_->zone3, ui_->zone4, ui_->zone5,
      ui_->zone6, ui_->zone7, ui_->zone8, ui_->zone9, ui_->zone10};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setText(AsButtonText(choice.zones[i]));
    buttons[i]->setEnabled(choice.selectable[i]);
    zones_->addButton(buttons[i], buttons[i]->property(kControlId).toInt());
  }
  zones_->setExclusive(true);
  ui_->okButton->setEnabled(false);
  connect(zones_, &QButtonGroup::idToggled, this,
          [this] { ui_->okButton->setEnabled(zones_->checkedId() != -1); });
  connect(ui_->okButton, &QPushButton::clicked, this, &QDialog::accept);
  if (choice.timeout.count() > 0) {
    // An employee who walked away: the chooser closes as a cancel.
    auto* timeout = new QTimer(this);
    timeout->setObjectName(QStringLiteral("chooserTimeout"));
    timeout->setSingleShot(true);
    timeout->setInterval(static_cast<int>(choice.timeout.count()));
    connect(timeout, &QTimer::timeout, this, &QDialog::reject);
    timeout->start();
  }
  if (!kiosk) {
    PlaceOnDesktop(*this, LayOutDialog(*this));
    return;
  }
  // Full-screen over the kiosk: only the zones the employee may choose, as large as the screen
  // allows, and OK and Cancel the size of the keypad's keys at least.
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  const QScreen* screen =
      owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
  const QSize screen_size = screen ? screen->geometry().size() : kKioskBaseScreen;
  const KioskLayout kiosk_layout = LayOutKioskScreen(screen_size);
  std::vector<QRadioButton*> shown;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    if (choice.selectable[i]) {
      shown.push_back(buttons[i]);
    } else {
      buttons[i]->hide();
    }
  }
  const int columns =
      static_cast<int>(shown.size()) <= kKioskChooserOneColumn ? 1 : kKioskChooserColumns;
  const int rows = std::max(1, (static_cast<int>(shown.size()) + columns - 1) / columns);
  const int key = kiosk_layout.key;
  const int spacing = kiosk_layout.gap / 2;
  const int name_height = kiosk_layout.status_font * 3 / 2;
  // What is left for the zones once the name, the buttons and the spaces have theirs.
  const int zone_room =
      screen_size.height() - name_height - key - 2 * kiosk_layout.gap - (rows + 1) * spacing;
  const int row = std::clamp(zone_room / rows, kiosk_layout.touch, 2 * key);
  QFont big = font();
  big.setPixelSize(std::max(kiosk_layout.status_font, row * 2 / 5));
  setFont(big);
  QFont name_font = font();
  name_font.setPixelSize(kiosk_layout.status_font);
  ui_->employeeName->setFont(name_font);
  setStyleSheet(
      QStringLiteral("QRadioButton::indicator { width: %1px; height: %1px; }").arg(row * 2 / 5));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("cancelButton"));
  cancel->setAutoDefault(false);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* grid = new QGridLayout(this);
  grid->setSpacing(spacing);
  grid->setContentsMargins(kiosk_layout.gap, kiosk_layout.gap, kiosk_layout.gap, kiosk_layout.gap);
  ui_->employeeName->setMinimumHeight(name_height);
  grid->addWidget(ui_->employeeName, 0, 0, 1, 2 * kKioskChooserColumns);
  const int span = 2 * kKioskChooserColumns / columns;  // a zone's share of the row
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setMinimumHeight(row);
    shown[i]->setMaximumHeight(2 * key);
    shown[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    const int index = static_cast<int>(i);
    grid->addWidget(shown[i], 1 + index / columns, index % columns * span, 1, span);
    grid->setRowStretch(1 + index / columns, 1);  // the zones take the room left over
  }
  for (QPushButton* button : {ui_->okButton, cancel}) {
    button->setMinimumSize(2 * key, key);
    button->setFont(name_font);
  }
  grid->addWidget(ui_->okButton, 1 + rows, 0, 1, kKioskChooserColumns);
  grid->addWidget(cancel, 1 + rows, kKioskChooserColumns, 1, kKioskChooserColumns);
  ShowFullScreen(*this);
}

ZoneDialog::~ZoneDialog() = default;

std::optional<int> ZoneDialog::Zone() const {
  const int id = zones_->checkedId();
  if (id == -1) return std::nullopt;
  return id - ui_->zone1->property(kControlId).toInt() + 1;
}

// ---- The punch window ----

// While installed, swallows user input meant for the punch window; input for another window
// (a modal dialog the window opened) passes. While a punch runs, the number field and the OK
// button stay live for the next employee: what is typed shows in the field, and Enter (or OK)
// asks for the next lookup; from then on they take nothing until that lookup begins.
class PunchWindow::InputBlock : public QObject {
 public:
  explicit InputBlock(PunchWindow& window) : window_(window) {}

  void Install() {
    if (depth_++ == 0) qApp->installEventFilter(this);
  }
  void Remove() {
    if (--depth_ == 0) qApp->removeEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* target, QEvent* event) override {
    if (!IsUserInput(event->type())) return false;
    // Once a lookup waits, its number stays as it was when Enter was pressed: typing on would
    // change the number it looks up.
    // The PIN entry: the field, the keypad, OK and Cancel take input, Enter ends it.
    if (window_.pin_entry_ && target == window_.ui_->cancelButton && event->type() != QEvent::Wheel)
      return false;
    if (window_.type_ahead_ && (!window_.lookup_waiting_ || window_.pin_entry_)) {
      if (IsEnter(target, event)) {
        window_.HandleCommand(Command::kOk);  // waits for the running punch
        return true;                          // the dialog must not press its default button itself
      }
      if (target == window_.ui_->number) return false;
      if ((target == window_.ui_->okButton || Keypad::IsKey(target)) &&
          event->type() != QEvent::Wheel)
        return false;
      // The window system's input reaches the window first, which hands it on to a widget:
      // that is where it is judged.
      if (target == window_.windowHandle()) return false;
    }
    if (const auto* widget = qobject_cast<QWidget*>(target)) return widget->window() == &window_;
    if (const auto* window = qobject_cast<QWindow*>(target))
      return window == window_.windowHandle();
    return false;
  }

 private:
  bool IsEnter(QObject* target, QEvent* event) const {
    if (target != window_.ui_->number || event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
  }

  PunchWindow& window_;
  int depth_ = 0;
};

// A command under way: input blocked until it ends, and input that came meanwhile dropped
// (or, during a punch, kept for the next one).
class PunchWindow::BusyScope {
 public:
  explicit BusyScope(PunchWindow& window) : window_(window) {
    ++window_.busy_;
    window_.input_block_->Install();
  }
  ~BusyScope() {
    if (window_.busy_ == 1) QCoreApplication::processEvents();
    window_.input_block_->Remove();
    --window_.busy_;
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  PunchWindow& window_;
};

// The kiosk's worker reads the time beside a big clock: hours and minutes.
StationOptions PunchWindow::KioskStationOptions(const WindowOptions& options) {
  StationOptions station = options.station;
  if (options.kiosk) station.time_in_minutes = true;
  return station;
}

PunchWindow::PunchWindow(const Clock& clock, waiting::Waiter& waiter,
                         std::filesystem::path data_dir, WindowOptions options)
    : ui_(std::make_unique<Ui::PunchWindow>()),
      input_block_(std::make_unique<InputBlock>(*this)),
      options_(std::move(options)),
      clock_(clock),
      waiter_(waiter),
      station_(*this, clock, waiter, std::move(data_dir), options_.station_name,
               KioskStationOptions(options_)) {
  InitFerrowResources();
  ui_->setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(QIcon(QString::fromLatin1(kIconPath)));
  ui_->number->setValidator(new Cp437Validator(ui_->number));
  connect(ui_->okButton, &QPushButton::clicked, this, [this] { HandleCommand(Command::kOk); });
  connect(ui_->cancelButton, &QPushButton::clicked, this,
          [this] { HandleCommand(Command::kCancel); });
  connect(ui_->helpButton, &QPushButton::clicked, this, [this] { HandleCommand(Command::kHelp); });
  if (options_.kiosk) {
    SetUpKiosk();
  } else {
    PlaceOnDesktop(*this, LayOutDialog(*this));
  }
  SetStatus(1, kWaitingForInput);
  ui_->number->setFocus();
}

void PunchWindow::SetUpKiosk() {
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  keypad_ = std::make_unique<Keypad>(*this, *ui_->number);
  ui_->statusLabel->hide();  // the lines speak for themselves, and take its room
  for (QLabel* line : {ui_->status1, ui_->status2, ui_->status3}) line->setWordWrap(false);
  kiosk_hours_ = new QLabel(this);
  kiosk_hours_->setObjectName(QStringLiteral("kioskHours"));
  kiosk_hours_->setTextFormat(Qt::PlainText);
  linger_ = new QTimer(this);
  linger_->setSingleShot(true);
  linger_->setInterval(static_cast<int>(kKioskLinger.count()));
  connect(linger_, &QTimer::timeout, this, [this] {
    if (!Busy()) ShowWaiting(*this);
  });
  kiosk_time_ = new QLabel(this);
  kiosk_time_->setObjectName(QStringLiteral("kioskClock"));
  kiosk_date_ = new QLabel(this);
  kiosk_date_->setObjectName(QStringLiteral("kioskDate"));
  for (QLabel* label : {kiosk_time_, kiosk_date_}) {
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
  }
  auto* tick = new QTimer(this);
  connect(tick, &QTimer::timeout, this, &PunchWindow::ShowClock);
  tick->start(kClockTickMs);
  ShowClock();
  // Ctrl-Alt-Q is taken before the number field sees it (a line edit takes Ctrl-Alt with a
  // letter for text, as AltGr sends it, so a shortcut would never fire).
  ui_->number->installEventFilter(this);
  ShowFullScreen(*this);
  LayOutKiosk();
}

void PunchWindow::LayOutKiosk() {
  const KioskLayout k = LayOutKioskScreen(size());
  const auto sized = [](QWidget* widget, const QRect& place, int pixels, bool bold = false) {
    QFont font = QApplication::font();
    font.setPixelSize(std::max(1, pixels));
    font.setBold(bold);
    widget->setFont(font);
    widget->setGeometry(place);
  };
  sized(kiosk_time_, k.clock, k.clock_font, true);
  sized(kiosk_date_, k.date, k.date_font);
  sized(ui_->numberLabel, k.number_label, k.label_font);
  sized(ui_->number, k.number, k.number_font);
  sized(ui_->status1, k.status[0], k.status_font);
  sized(ui_->status2, k.status[1], k.status_font);
  sized(ui_->status3, k.status[2], k.status_font);
  sized(kiosk_hours_, k.hours, k.status_font);
  sized(ui_->instructions, k.instructions, k.instruction_font);
  sized(ui_->cancelButton, k.cancel, k.key_font);
  sized(ui_->helpButton, k.help, k.key_font);
  const std::array<QPushButton*, kKeypadKeys> keys = keypad_->InReadingOrder(ui_->okButton);
  for (std::size_t i = 0; i < keys.size(); ++i) sized(keys[i], k.keys[i], k.key_font);
  // "Erase" is the one key with a word on it: it must fit the key.
  QPushButton* erase = keys[kKeypadKeys - 3];
  QFont erase_font = erase->font();
  while (erase_font.pixelSize() > 1 &&
         QFontMetrics(erase_font).horizontalAdvance(erase->text()) > k.key * 4 / 5)
    erase_font.setPixelSize(erase_font.pixelSize() - 1);
  erase->setFont(erase_font);
}

// The locale's short time without seconds, which some locales' short form has (C: HH:mm:ss).
QString KioskTimeFormat(const QLocale& locale) {
  return locale.timeFormat(QLocale::ShortFormat)
      .remove(QRegularExpression(QStringLiteral("[:.]s+")));
}

void PunchWindow::ShowClock() {
  // The station's clock, as the punches read it, in the form the workers' locale writes it.
  const ClockReading r = clock_.Now();
  const QDateTime now(QDate(r.year, r.month, r.day), QTime(r.hour, r.minute, r.second));
  const QLocale locale;
  kiosk_time_->setText(locale.toString(now.time(), KioskTimeFormat(locale)));
  kiosk_date_->setText(locale.toString(now.date(), QLocale::LongFormat));
}

void PunchWindow::ConfirmClose() {
  if (Busy()) return;
  bool confirmed = false;
  {
    BusyScope busy(*this);
    QMessageBox box(QMessageBox::Question, FromStation(kCloseTitle), FromStation(kCloseQuestion),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setDefaultButton(QMessageBox::No);
    confirmed = box.exec() == QMessageBox::Yes;
  }
  if (!confirmed) return;
  close_confirmed_ = true;
  close();
}

bool PunchWindow::IsKioskQuit(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier |
                                                         Qt::ShiftModifier | Qt::MetaModifier);
  return key->key() == Qt::Key_Q && mods == (Qt::ControlModifier | Qt::AltModifier);
}

bool PunchWindow::eventFilter(QObject* target, QEvent* event) {
  if (target == ui_->number && IsKioskQuit(event)) {
    if (event->type() == QEvent::KeyPress) ConfirmClose();
    event->accept();
    return true;
  }
  return QDialog::eventFilter(target, event);
}

void PunchWindow::keyPressEvent(QKeyEvent* event) {
  if (options_.kiosk && IsKioskQuit(event)) {
    ConfirmClose();
    return;
  }
  QDialog::keyPressEvent(event);
}

void PunchWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (options_.kiosk && kiosk_time_) LayOutKiosk();  // once the kiosk is set up
}

PunchWindow::~PunchWindow() = default;

void PunchWindow::HandleCommand(Command command) {
  if (command == Command::kClose) {
    close();
    return;
  }
  if (pin_entry_) {
    if (command == Command::kOk) pin_entry_->exit(1);
    if (command == Command::kCancel) pin_entry_->exit(0);
    return;
  }
  if (Busy()) {
    // Only OK does anything while a command runs: during a punch it starts the next lookup as
    // soon as the punch is over. At most one lookup waits.
    if (command == Command::kOk && type_ahead_) lookup_waiting_ = true;
    return;
  }
  if (command == Command::kOk) {
    do {
      Punch();
    } while (std::exchange(lookup_waiting_, false));
    return;
  }
  BusyScope busy(*this);
  if (linger_) linger_->stop();
  switch (command) {
    case Command::kOk:
      break;
    case Command::kCancel:
      SetStatus(1, kOperationCancelled);
      waiter_.SleepFor(kCancelPause);
      ClearNumber();
      SetStatus(1, kWaitingForInput);
      break;
    case Command::kHelp:
      SetStatus(1, kHelpDisplayed);
      ShowHelp(kHelpTitle, kHelpText);
      SetStatus(1, kWaitingForInput);
      break;
    case Command::kClose:
      break;
  }
}

void PunchWindow::Punch() {
  type_ahead_ = true;
  {
    BusyScope busy(*this);
    if (linger_ && linger_->isActive()) {
      linger_->stop();
      ShowWaiting(*this);  // nothing of the last punch's lines mixes with this one's
    }
    station_.PunchTypedNumber();
    if (linger_) {
      linger_->start();  // the kiosk shows the waiting lines later
    } else {
      ShowWaiting(*this);
    }
  }  // input that came at the very end is taken in here, type-ahead still on
  type_ahead_ = false;
}

QLabel* PunchWindow::StatusLine(int line) const {
  switch (line) {
    case 1:
      return ui_->status1;
    case 2:
      return ui_->status2;
    case 3:
      return ui_->status3;
    case kHoursLine:
      return kiosk_hours_;  // the kiosk's; the window has no room for it
    default:
      return nullptr;
  }
}

void PunchWindow::SetStatus(int line, std::string_view text) {
  QLabel* label = StatusLine(line);
  if (!label) return;
  label->setText(FromStation(text));
  // Painted now: the station may go on working before the next pause lets the window repaint.
  if (label->isVisible()) label->repaint();
}

std::string PunchWindow::ReadNumber() {
  return cp437::FromUtf8(ui_->number->text().toStdString()).value_or(std::string());
}

void PunchWindow::ClearNumber() { ui_->number->clear(); }

std::optional<int> PunchWindow::ChooseZone(const ZoneChoice& choice) {
  ZoneDialog dialog(choice, this, options_.kiosk);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Zone();
}

std::optional<std::string> PunchWindow::ReadPin(std::chrono::milliseconds timeout) {
  QLineEdit& field = *ui_->number;
  const QString label = ui_->numberLabel->text();
  // What the next employee typed meanwhile is no PIN: the field starts empty, masked.
  lookup_waiting_ = false;
  field.clear();
  field.setEchoMode(QLineEdit::Password);
  ui_->numberLabel->setText(FromStation(kPinLabel));
  field.setFocus();
  QEventLoop loop;
  pin_entry_ = &loop;
  // An employee who walked away: the entry ends as a cancel.
  const auto walked_away = std::make_unique<QTimer>(this);
  walked_away->setObjectName(QStringLiteral("pinTimeout"));
  walked_away->setSingleShot(true);
  connect(walked_away.get(), &QTimer::timeout, &loop, [&loop] { loop.exit(0); });
  if (timeout.count() > 0) walked_away->start(static_cast<int>(timeout.count()));
  const bool entered = loop.exec() == 1;
  pin_entry_ = nullptr;
  const std::string pin = field.text().toStdString();
  field.clear();
  field.setEchoMode(QLineEdit::Normal);
  ui_->numberLabel->setText(label);
  if (!entered || pin.empty()) return std::nullopt;
  return pin;
}

void PunchWindow::ShowHelp(std::string_view title, std::string_view text) {
  // A bare X server draws no titles (the window has no frame margins then): the box says the
  // whole instruction itself, as the kiosk's does.
  const QWindow* handle = windowHandle();
  const bool titles_drawn = !options_.kiosk && handle && handle->frameMargins().top() > 0;
  if (titles_drawn) {
    QMessageBox box(QMessageBox::NoIcon, FromStation(title), FromStation(text), QMessageBox::Ok,
                    this);
    box.exec();
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, QString(), FromStation(title) + ' ' + FromStation(text),
                  QMessageBox::Ok, this);
  if (options_.kiosk) {
    const KioskLayout k = LayOutKioskScreen(size());
    QFont font = QApplication::font();
    font.setPixelSize(k.status_font);
    box.setFont(font);
    box.button(QMessageBox::Ok)->setMinimumSize(2 * k.key, k.key);
    // The sentence on as few lines as the screen allows.
    box.setStyleSheet(QStringLiteral("QLabel { min-width: %1px; }").arg(width() * 3 / 4));
  }
  box.exec();
}

void PunchWindow::closeEvent(QCloseEvent* event) {
  // A punch under way finishes first; the station closes only while it waits.
  if (Busy() || (options_.kiosk && !close_confirmed_)) {
    event->ignore();
    return;
  }
  event->accept();
}

}  // namespace ferrow
