// The punch window on the offscreen platform, driven like an employee drives it (keys and
// clicks through Qt Test) on real data files in a private directory, with the real station
// behind it and a fixed clock. Pauses pass at once through a simulated waiter, which keeps how
// long each was asked to last, turns the event loop once and lets a watcher look at the status
// lines, as the program's nested loop would; a polling timer watches them too while the
// window's dialogs run their loops.
#include "ferrow/window/window.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>
#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ferrow/data/pins.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/window/event_loop_waiter.h"
#include "ferrow/window/kiosk_layout.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_waiter.h"
#include "tests/support/zone_names.h"

namespace ferrow {
namespace {

struct Employee {
  const char* number;
  const char* first;
  const char* last;
  ZoneFlags flag;
};

// 101 has one permitted zone (3); 102 may choose zone 2 or 5, or 7 (flag 2: choosable only in
// the chooser); 103 is clocked in.
const Employee kEmployees[] = {
    {"101", "Ann", "One", {0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    {"102", "Bob", "Two", {0, 1, 0, 0, 1, 0, 2, 0, 0, 0}},
    {"103",
     "Cy",
     "Thr\x82"
     "e",
     {1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},  // cp437 0x82 is é
};
constexpr std::size_t kClockedIn = 2;

// The status lines' texts at one moment.
using Lines = std::array<QString, 3>;

using std::chrono::milliseconds;
using Sleeps = std::vector<milliseconds>;

// The window's pauses in the tests: each is kept and passes at once, after one turn of the
// event loop over what is pending (painting, posted events) and the watcher's look.
class PassingWaiter : public waiting::SimulatedWaiter {
 public:
  void SleepFor(milliseconds duration) override {
    SimulatedWaiter::SleepFor(duration);
    QEventLoop loop;
    QTimer::singleShot(0, &loop, &QEventLoop::quit);
    loop.exec();
    if (during_pause) during_pause();
  }
  std::function<void()> during_pause;
};

// Looks at the window's status lines in every pause, and every millisecond while an event loop
// runs, and keeps each distinct state once, in order; `on_state` (if set) runs at each new
// state.
class Watcher : public QObject {
 public:
  Watcher(PunchWindow& window, PassingWaiter& waiter) : window_(window), waiter_(waiter) {
    connect(&timer_, &QTimer::timeout, this, &Watcher::Poll);
    timer_.start(1);
    waiter_.during_pause = [this] { Poll(); };
  }
  ~Watcher() override { waiter_.during_pause = nullptr; }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;
  std::function<void(const Lines&)> on_state;
  const std::vector<Lines>& states() const { return states_; }
  bool Saw(const Lines& lines) const {
    return std::find(states_.begin(), states_.end(), lines) != states_.end();
  }
  // How many times line 1 came to read `text`.
  int CountLine1(const QString& text) const {
    int count = 0;
    for (std::size_t i = 0; i < states_.size(); ++i)
      count += states_[i][0] == text && (i == 0 || states_[i - 1][0] != text);
    return count;
  }

 private:
  void Poll() {
    Lines now;
    for (int i = 0; i < 3; ++i)
      now[static_cast<std::size_t>(i)] =
          window_.findChild<QLabel*>(QStringLiteral("status%1").arg(i + 1))->text();
    if (!states_.empty() && states_.back() == now) return;
    states_.push_back(now);
    if (on_state) on_state(now);
  }
  PunchWindow& window_;
  PassingWaiter& waiter_;
  QTimer timer_;
  std::vector<Lines> states_;
};

// Runs `act` once on the first modal dialog that appears; `seen` says whether one did.
class OnModal : public QObject {
 public:
  explicit OnModal(std::function<void(QWidget*)> act) : act_(std::move(act)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || seen_) return;
      seen_ = true;
      timer_.stop();
      act_(modal);
    });
    timer_.start(5);
  }
  bool seen() const { return seen_; }

 private:
  std::function<void(QWidget*)> act_;
  QTimer timer_;
  bool seen_ = false;
};

// A click on a radio button's indicator (a click right of a short text misses the button).
void ClickRadio(QRadioButton* button) {
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
}

// Counts its readings: each punch reads the clock once.
class CountingClock : public Clock {
 public:
  explicit CountingClock(const ClockReading& reading) : reading_(reading) {}
  void Set(const ClockReading& reading) { reading_ = reading; }
  void Reset(const ClockReading& reading) {
    reading_ = reading;
    readings_ = 0;
  }
  ClockReading Now() const override {
    ++readings_;
    return reading_;
  }
  int readings() const { return readings_; }

 private:
  ClockReading reading_;
  mutable int readings_ = 0;
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void opensWaitingWithTheTemplateFrame();
  void enterPunchesThroughTheStation();
  void okResetsTheStatusLines_data();
  void okResetsTheStatusLines();
  void typeAheadIsPunchedAfterTheRunningPunch();
  void badgeReadTwiceFilesOnePunch();
  void cancelEmptiesTheFieldAndTouchesNoFile();
  void helpShowsTheBox();
  void chooserListsZonesAndNeedsAChoice();
  void chooserClosedWithoutOkCancels_data();
  void chooserClosedWithoutOkCancels();
  void chooserClosesAfterItsTimeout();
  void chooserShowsZoneNamesAsWritten();
  void controlsSitWhereTheTemplatePutsThem_data();
  void controlsSitWhereTheTemplatePutsThem();
  void controlsKeepTheTemplatesOrder();
  void layoutScalesWithTheFont();
  void onlyTheNumberFieldTakesFocus();
  void closeEndsOnlyAWaitingStation();
  void programsPauseLastsAndKeepsTakingInput();
  void kioskFillsTheScreenBelowALiveClock();
  void kioskKeypadTypesByClickAndTouch();
  void kioskLinesStayUntilTheNextPunch();
  void kioskChooserShowsOnlyPermittedZonesAndCancels();
  void helpSaysTheWholeSentenceWhereNoTitleIsDrawn();
  void kioskClockShowsHoursAndMinutes();
  void kioskClosesOnlyOnCtrlAltQAndAConfirmation();
  void kioskChooserIsFullScreenWithTouchSizedButtons();
  void timeTextFollowsTheOptions_data();
  void timeTextFollowsTheOptions();
  void kioskPinIsTypedMaskedOnTheKeypad();
  void pinEntryEndsWithCancelOrAWrongPin_data();
  void pinEntryEndsWithCancelOrAWrongPin();

 private:
  std::filesystem::path Dir() const { return dir_->path(); }
  Record RecordOf(std::size_t k) const;
  void Type(const QString& text);
  QLineEdit* Number() const { return window_->findChild<QLineEdit*>("number"); }
  QPushButton* Button(const char* name) const { return window_->findChild<QPushButton*>(name); }
  QString Line(int n) const {
    return window_->findChild<QLabel*>(QStringLiteral("status%1").arg(n))->text();
  }

  std::unique_ptr<ScratchDir> dir_;
  const ClockReading start_ = MakeReading(2026, 3, 10, 7, 30);
  CountingClock clock_{start_};
  PassingWaiter waiter_;
  std::unique_ptr<PunchWindow> window_;
};

void WindowTest::init() {
  clock_.Reset(start_);
  waiter_.ClearSleeps();
  dir_ = std::make_unique<ScratchDir>("ferrow-window");
  WriteZoneFile(Dir() / "tcinit.dat");
  std::vector<Record> records;
  for (std::size_t i = 0; i < std::size(kEmployees); ++i) {
    const Employee& e = kEmployees[i];
    RecordBuilder r;
    r.Number(e.number).Name(e.first, e.last).Flags(e.flag);
    if (i == kClockedIn) r.ClockedIn({.zone = 1, .hour = 6, .hundredths = 0});
    records.push_back(r.Build());
  }
  WriteEmployeeFile(Dir() / "employee.dat", records);
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), WindowOptions{HostName(), {}});
  window_->show();
  QApplication::setActiveWindow(window_.get());
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
}

void WindowTest::cleanup() {
  window_.reset();
  dir_.reset();
}

Record WindowTest::RecordOf(std::size_t k) const { return RecordInFile(Dir() / "employee.dat", k); }

void WindowTest::Type(const QString& text) { QTest::keyClicks(Number(), text); }

void WindowTest::opensWaitingWithTheTemplateFrame() {
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Line(2), QString());
  QCOMPARE(Line(3), QString());
  QCOMPARE(window_->windowTitle(), QStringLiteral("Vantrel Timeclock for OS/2"));
  const Qt::WindowFlags flags = window_->windowFlags();
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QCOMPARE(window_->minimumSize(), window_->maximumSize());  // no resizing
  // The icon comes from the resources compiled into the library, drawn by the SVG engine.
  QVERIFY(!window_->windowIcon().pixmap(32, 32).isNull());
  QVERIFY(Button("okButton")->isDefault());
}

void WindowTest::enterPunchesThroughTheStation() {
  Watcher watcher(*window_, waiter_);
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);

  const Record r = RecordOf(0);
  QCOMPARE(int{r[rec::kStatus.offset]}, 1);
  QCOMPARE(int{r[rec::kZone.offset]}, 3);
  QCOMPARE(int{r[rec::kTimeinHour.offset]}, 7);
  QCOMPARE(int{r[rec::kTimeinHundredths.offset]}, 50);
  // Each text was on the window while the station paused after it; one punch, not two.
  QVERIFY(watcher.Saw({"Ann One", "Clocking IN - Zone #3", "Time: 7:50"}));
  QCOMPARE(watcher.CountLine1("Ann One"), 1);
  QCOMPARE(clock_.readings(), 1);
  // The punch time stays 1.5 s, then the lookup's end 1 s.
  QCOMPARE(waiter_.Sleeps(), (Sleeps{milliseconds(1500), milliseconds(1000)}));
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Number()->text(), QString());

  // The next Enter for the same number clocks out (the clock has moved on to 15:45).
  clock_.Set(MakeReading(2026, 3, 10, 15, 45));
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Enter);
  const Record out = RecordOf(0);
  QCOMPARE(int{out[rec::kStatus.offset]}, 0);
  const std::size_t pair = PunchPairOffset(0, Calendar::DayOfYear(3, 10));
  QCOMPARE(int{out[pair + rec::kPairInHour]}, 7);
  QCOMPARE(int{out[pair + rec::kPairOutHour]}, 15);
  QCOMPARE(int{out[pair + rec::kPairOutHundredths]}, 75);
}

void WindowTest::okResetsTheStatusLines_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("seen");  // a line 1 shown during the lookup
  QTest::newRow("clock-in") << "101"
                            << "Ann One";
  QTest::newRow("clock-out, name in code page 437") << "103" << QString::fromUtf8("Cy Thrée");
  QTest::newRow("not found") << "999"
                             << "Name not found. Try again";
  QTest::newRow("empty field") << ""
                               << "Name not found. Try again";
}

void WindowTest::okResetsTheStatusLines() {
  QFETCH(QString, typed);
  QFETCH(QString, seen);
  Watcher watcher(*window_, waiter_);
  Type(typed);
  QTest::mouseClick(Button("okButton"), Qt::LeftButton);
  QCOMPARE(watcher.CountLine1(seen), 1);
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Line(2), QString());
  QCOMPARE(Line(3), QString());
  QCOMPARE(Number()->text(), QString());
}

// The next employee types a number and presses Enter while a punch shows its messages: that
// lookup runs as soon as the punch is over. Further Enters and OKs meanwhile queue nothing
// more; Cancel, HELP and Close do nothing.
void WindowTest::typeAheadIsPunchedAfterTheRunningPunch() {
  Watcher watcher(*window_, waiter_);
  bool typed = false, closed_while_busy = true;
  QString field_meanwhile;
  watcher.on_state = [&](const Lines& lines) {
    if (typed || lines[1] != "Clocking IN - Zone #3") return;
    typed = true;
    QTest::keyClicks(Number(), "103");
    QTest::keyClick(Number(), Qt::Key_Return);
    QTest::keyClicks(Number(), "102");  // a third employee, while 103's lookup waits
    QTest::keyClick(Number(), Qt::Key_Enter);
    QTest::mouseClick(Button("okButton"), Qt::LeftButton);
    QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
    QTest::mouseClick(Button("helpButton"), Qt::LeftButton);
    closed_while_busy = window_->close();
    field_meanwhile = Number()->text();
  };
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(typed);
  QCOMPARE(field_meanwhile, QStringLiteral("103"));
  QVERIFY(!closed_while_busy);
  // Both punched, once each, in the order they were typed.
  const QString cy = QString::fromUtf8("Cy Thrée");
  QCOMPARE(watcher.CountLine1("Ann One"), 1);
  QCOMPARE(watcher.CountLine1(cy), 1);
  QCOMPARE(watcher.CountLine1("Bob Two"), 0);
  const auto first = [&](const QString& line1) {
    return std::find_if(watcher.states().begin(), watcher.states().end(),
                        [&](const Lines& l) { return l[0] == line1; });
  };
  QVERIFY(first("Ann One") < first(cy));
  QCOMPARE(int{RecordOf(0)[rec::kStatus.offset]}, 1);
  QCOMPARE(int{RecordOf(2)[rec::kStatus.offset]}, 0);
  QCOMPARE(clock_.readings(), 2);
  QCOMPARE(watcher.CountLine1("Operation Cancelled"), 0);
  QCOMPARE(watcher.CountLine1("Help Box Displayed"), 0);
  QVERIFY(window_->isVisible());
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Number()->text(), QString());
}

// A badge read twice (the same number typed ahead during its own punch) files one punch.
void WindowTest::badgeReadTwiceFilesOnePunch() {
  Watcher watcher(*window_, waiter_);
  bool typed = false;
  watcher.on_state = [&](const Lines& lines) {
    if (typed || lines[0] != "Ann One") return;
    typed = true;
    QTest::keyClicks(Number(), "101");
    QTest::keyClick(Number(), Qt::Key_Return);
  };
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(typed);
  QVERIFY(watcher.Saw({"Ann One", "Already clocked IN", "Time: 7:50"}));
  QCOMPARE(clock_.readings(), 2);  // two lookups
  // The refusal stays 2 s, as every refusal does.
  QCOMPARE(waiter_.Sleeps(), (Sleeps{milliseconds(1500), milliseconds(1000), milliseconds(2000),
                                     milliseconds(1000)}));
  const Record r = RecordOf(0);
  QCOMPARE(int{r[rec::kStatus.offset]}, 1);
  QCOMPARE(int{r[rec::kTimeinHour.offset]}, 7);
  QCOMPARE(int{r[PairZoneOffset(0, Calendar::DayOfYear(3, 10))]}, 0);
}

void WindowTest::cancelEmptiesTheFieldAndTouchesNoFile() {
  const Bytes employees = ReadBytes(Dir() / "employee.dat");
  const Bytes zones = ReadBytes(Dir() / "tcinit.dat");
  const auto mtime = std::filesystem::last_write_time(Dir() / "employee.dat");
  window_->SetStatus(2, "kept");
  Watcher watcher(*window_, waiter_);
  Type("101");
  QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
  QVERIFY(watcher.Saw({"Operation Cancelled", "kept", ""}));
  QCOMPARE(waiter_.Sleeps(), Sleeps{milliseconds(1000)});
  QCOMPARE(Number()->text(), QString());
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Line(2), QStringLiteral("kept"));
  QVERIFY(ReadBytes(Dir() / "employee.dat") == employees);
  QVERIFY(ReadBytes(Dir() / "tcinit.dat") == zones);
  QVERIFY(std::filesystem::last_write_time(Dir() / "employee.dat") == mtime);
  QCOMPARE(std::distance(std::filesystem::directory_iterator(Dir()), {}), 2);
}

void WindowTest::helpShowsTheBox() {
  window_->SetStatus(2, "two");
  window_->SetStatus(3, "three");
  QString title, text, line1;
  int buttons = 0;
  bool owned = false;
  QMessageBox::Icon icon = QMessageBox::Warning;
  OnModal modal([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) return w->close(), void();
    title = box->windowTitle();
    text = box->text();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    owned = box->parentWidget() == window_.get();
    line1 = Line(1);
    QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
  });
  QTest::mouseClick(Button("helpButton"), Qt::LeftButton);
  QVERIFY(modal.seen());
  QCOMPARE(title, QStringLiteral("Type your ID number and press the ENTER key"));
  QCOMPARE(text, QStringLiteral("or the OK Button to Clock yourself IN or OUT"));
  QCOMPARE(icon, QMessageBox::NoIcon);
  QCOMPARE(buttons, 1);
  QVERIFY(owned);
  QCOMPARE(line1, QStringLiteral("Help Box Displayed"));
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Line(2), QStringLiteral("two"));
  QCOMPARE(Line(3), QStringLiteral("three"));
}

void WindowTest::chooserListsZonesAndNeedsAChoice() {
  QString title, name;
  QStringList texts;
  QList<bool> enabled;
  bool none_checked = true, ok_enabled_at_first = true, still_open = false, owned = false;
  bool na_click_checked = true, ok_enabled_after = false;
  OnModal modal([&](QWidget* w) {
    auto* dialog = qobject_cast<ZoneDialog*>(w);
    if (!dialog) return w->close(), void();
    owned = dialog->parentWidget() == window_.get() && dialog->isModal();
    title = dialog->windowTitle();
    name = dialog->findChild<QLabel*>("employeeName")->text();
    for (int z = 1; z <= kZoneCount; ++z) {
      auto* button = dialog->findChild<QRadioButton*>(QStringLiteral("zone%1").arg(z));
      texts << button->text();
      enabled << button->isEnabled();
      none_checked = none_checked && !button->isChecked();
    }
    auto* ok = dialog->findChild<QPushButton*>("okButton");
    ok_enabled_at_first = ok->isEnabled();
    QTest::mouseClick(ok, Qt::LeftButton);
    QTest::keyClick(dialog, Qt::Key_Return);
    still_open = dialog->isVisible();
    auto* na = dialog->findChild<QRadioButton*>("zone1");
    ClickRadio(na);
    na_click_checked = na->isChecked();
    ClickRadio(dialog->findChild<QRadioButton*>("zone5"));
    ok_enabled_after = ok->isEnabled();
    QTest::mouseClick(ok, Qt::LeftButton);
    if (dialog->isVisible()) dialog->reject();  // the test has failed; do not hang
  });
  Type("102");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(modal.seen());
  QVERIFY(owned);
  QCOMPARE(title, QStringLiteral("Please select the Job Type"));
  QCOMPARE(name, QStringLiteral("Bob Two"));
  QCOMPARE(texts, (QStringList{"N/A", "Shipping", "N/A", "N/A", "Packing", "N/A", "Cleaning", "N/A",
                               "N/A", "N/A"}));
  QCOMPARE(enabled,
           (QList<bool>{false, true, false, false, true, false, true, false, false, false}));
  QVERIFY(none_checked);
  QVERIFY(!ok_enabled_at_first);
  QVERIFY(still_open);  // neither OK nor Enter ends it without a choice
  QVERIFY(!na_click_checked);
  QVERIFY(ok_enabled_after);
  const Record r = RecordOf(1);
  QCOMPARE(int{r[rec::kStatus.offset]}, 1);
  QCOMPARE(int{r[rec::kZone.offset]}, 5);
}

void WindowTest::chooserClosedWithoutOkCancels_data() {
  QTest::addColumn<bool>("escape");
  QTest::newRow("Esc") << true;
  QTest::newRow("close button") << false;
}

void WindowTest::chooserClosedWithoutOkCancels() {
  QFETCH(bool, escape);
  const Bytes before = ReadBytes(Dir() / "employee.dat");
  Watcher watcher(*window_, waiter_);
  OnModal modal([&](QWidget* dialog) {
    ClickRadio(dialog->findChild<QRadioButton*>("zone2"));
    if (escape) {
      QTest::keyClick(dialog, Qt::Key_Escape);
    } else {
      dialog->close();
    }
  });
  Type("102");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(modal.seen());
  QVERIFY(watcher.Saw({"Bob Two", "Clock-in cancelled", ""}));
  QVERIFY(ReadBytes(Dir() / "employee.dat") == before);
  QCOMPARE(Line(2), QString());
}

// The chooser of an employee who walked away closes by itself as a cancel. The test sees the
// timer set to the station's timeout and then lets it run out at once.
void WindowTest::chooserClosesAfterItsTimeout() {
  const Bytes before = ReadBytes(Dir() / "employee.dat");
  Watcher watcher(*window_, waiter_);
  int interval = 0;
  OnModal modal([&](QWidget* dialog) {
    auto* timer = dialog->findChild<QTimer*>("chooserTimeout");
    if (!timer) return dialog->close(), void();
    interval = timer->isActive() ? timer->interval() : -1;
    timer->start(0);
  });
  Type("102");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(modal.seen());
  QCOMPARE(interval, 30000);
  QVERIFY(watcher.Saw({"Bob Two", "Clock-in cancelled", ""}));
  QVERIFY(ReadBytes(Dir() / "employee.dat") == before);
}

// A zone name is shown as written: an ampersand in it is no keyboard mnemonic.
void WindowTest::chooserShowsZoneNamesAsWritten() {
  ZoneChoice choice;
  choice.full_name = "Bob & Co";
  choice.zones = {"R&D", "Parts & Service", "&&", "N/A", "", "A&", "x", "y", "z", "w"};
  choice.selectable.fill(true);
  ZoneDialog dialog(choice, window_.get());
  // What a button shows: "&&" is one ampersand, a single "&" marks the next letter.
  const auto shown = [](const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] != u'&') {
        out += text[i];
      } else if (i + 1 < text.size() && text[i + 1] == u'&') {
        out += u'&';
        ++i;
      }
    }
    return out;
  };
  for (int z = 1; z <= kZoneCount; ++z) {
    auto* button = dialog.findChild<QRadioButton*>(QStringLiteral("zone%1").arg(z));
    QCOMPARE(shown(button->text()), QString::fromStdString(choice.zones[z - 1]));
    QVERIFY(QKeySequence::mnemonic(button->text()).isEmpty());
  }
  QCOMPARE(dialog.findChild<QLabel*>("employeeName")->text(), QStringLiteral("Bob & Co"));
}

namespace {
// Dialog template 1: each control and its rectangle in dialog units (origin lower left).
struct Control {
  const char* name;
  int id;
  QRect du;
};
const Control kTemplate1[] = {
    {"number", 105, {86, 48, 69, 9}},       {"helpButton", 108, {169, 4, 51, 14}},
    {"statusLabel", 101, {46, 93, 35, 8}},  {"status1", 102, {82, 93, 145, 8}},
    {"instructions", 103, {5, 26, 231, 8}}, {"numberLabel", 104, {60, 62, 121, 8}},
    {"okButton", 106, {18, 4, 51, 14}},     {"cancelButton", 107, {88, 4, 49, 14}},
    {"status2", 109, {82, 84, 141, 8}},     {"status3", 110, {83, 75, 141, 8}},
};
constexpr int kTemplate1Cx = 241;
constexpr int kTemplate1Cy = 113;
}  // namespace

void WindowTest::controlsSitWhereTheTemplatePutsThem_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("id");
  QTest::addColumn<QRect>("du");
  for (const Control& c : kTemplate1) QTest::newRow(c.name) << c.name << c.id << c.du;
}

void WindowTest::controlsSitWhereTheTemplatePutsThem() {
  QFETCH(QString, name);
  QFETCH(int, id);
  QFETCH(QRect, du);
  auto* control = window_->findChild<QWidget*>(name);
  QVERIFY(control);
  QCOMPARE(control->property("controlId").toInt(), id);
  // Each edge sits at the same fraction of the window as in the template (within a pixel of
  // rounding), measured from the top left with y turned over.
  const double w = window_->width(), h = window_->height();
  const QRect g = control->geometry();
  const double tolerance = 1.5;
  QVERIFY(std::abs(g.left() - du.left() * w / kTemplate1Cx) <= tolerance);
  QVERIFY(std::abs(g.left() + g.width() - (du.left() + du.width()) * w / kTemplate1Cx) <=
          tolerance);
  QVERIFY(std::abs(g.top() - (kTemplate1Cy - du.top() - du.height()) * h / kTemplate1Cy) <=
          tolerance);
  QVERIFY(std::abs(g.top() + g.height() - (kTemplate1Cy - du.top()) * h / kTemplate1Cy) <=
          tolerance);
}

void WindowTest::controlsKeepTheTemplatesOrder() {
  auto at = [this](const char* name) { return window_->findChild<QWidget*>(name)->geometry(); };
  // The status lines: label and line 1 side by side, then lines 2 and 3 below line 1.
  QCOMPARE(at("statusLabel").top(), at("status1").top());
  QVERIFY(at("statusLabel").right() < at("status1").left());
  QVERIFY(at("status1").bottom() < at("status2").top());
  QVERIFY(at("status2").bottom() < at("status3").top());
  // Then the prompt, the field, the instruction and the buttons, top to bottom.
  QVERIFY(at("status3").bottom() < at("numberLabel").top());
  QVERIFY(at("numberLabel").bottom() < at("number").top());
  QVERIFY(at("number").bottom() < at("instructions").top());
  QVERIFY(at("instructions").bottom() < at("okButton").top());
  // The buttons in one row: OK, Cancel, HELP.
  QCOMPARE(at("okButton").top(), at("cancelButton").top());
  QCOMPARE(at("okButton").top(), at("helpButton").top());
  QVERIFY(at("okButton").right() < at("cancelButton").left());
  QVERIFY(at("cancelButton").right() < at("helpButton").left());
  for (const Control& c : kTemplate1) QVERIFY(window_->rect().contains(at(c.name)));
  // The window is the template's size in the font's dialog units.
  const DialogUnits units = DialogUnits::Of(window_->font());
  QCOMPARE(window_->width(), units.X(kTemplate1Cx));
  QCOMPARE(window_->height(), units.Y(kTemplate1Cy));
}

void WindowTest::layoutScalesWithTheFont() {
  QFont big = window_->font();
  big.setPointSizeF(big.pointSizeF() * 2);
  QApplication::setFont(big);
  PunchWindow large(clock_, waiter_, Dir(), WindowOptions{HostName(), {}});
  QApplication::setFont(QFont());
  const double ratio = static_cast<double>(large.width()) / window_->width();
  QVERIFY2(ratio > 1.7 && ratio < 2.3, qPrintable(QString::number(ratio)));
  const double tall = static_cast<double>(large.height()) / window_->height();
  QVERIFY2(tall > 1.7 && tall < 2.3, qPrintable(QString::number(tall)));
  const QRect ok = large.findChild<QWidget*>("okButton")->geometry();
  QVERIFY(ok.height() > window_->findChild<QWidget*>("okButton")->height() * 1.7);
}

void WindowTest::onlyTheNumberFieldTakesFocus() {
  for (QWidget* w : window_->findChildren<QWidget*>()) {
    if (w->property("controlId").isValid())
      QCOMPARE(bool(w->focusPolicy() & Qt::TabFocus), w == Number());
  }
  Number()->setFocus();
  Type("1");
  QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
  QVERIFY(Number()->hasFocus());
  Type("101");
  QTest::mouseClick(Button("okButton"), Qt::LeftButton);
  QVERIFY(Number()->hasFocus());
  QCOMPARE(int{RecordOf(0)[rec::kStatus.offset]}, 1);
}

void WindowTest::closeEndsOnlyAWaitingStation() {
  Watcher watcher(*window_, waiter_);
  bool closed_while_busy = true;
  watcher.on_state = [&](const Lines& lines) {
    if (lines[0] == "Operation Cancelled") closed_while_busy = window_->close();
  };
  QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
  QVERIFY(!closed_while_busy);
  QVERIFY(window_->isVisible());
  QVERIFY(window_->close());
  QVERIFY(!window_->isVisible());
}

// The program's own pause (the tests' waiter stands in for it everywhere else): it lasts as
// long as asked, and the event loop runs meanwhile, so keys typed during it reach the number
// field.
void WindowTest::programsPauseLastsAndKeepsTakingInput() {
  for (const Qt::Key key : {Qt::Key_4, Qt::Key_2}) {
    const QString text = QKeySequence(key).toString();
    QCoreApplication::postEvent(Number(), new QKeyEvent(QEvent::KeyPress, key, {}, text));
    QCoreApplication::postEvent(Number(), new QKeyEvent(QEvent::KeyRelease, key, {}, text));
  }
  EventLoopWaiter waiter;
  const waiting::Waiter::TimePoint before = waiter.Now();
  waiter.SleepFor(milliseconds(50));
  QVERIFY(waiter.Now() - before >= milliseconds(50));
  QCOMPARE(Number()->text(), QStringLiteral("42"));
}

namespace {
WindowOptions KioskOptions() {
  WindowOptions options{HostName(), {}};
  options.kiosk = true;
  return options;
}
}  // namespace

// The kiosk's sizes on this test's screen: every one at least its size at 800 x 480 times the
// screen's scale (the test runs at 800 x 480, 1280 x 1024 and the default screen).
double ScreenScale() {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  return std::min(screen.width() / 800.0, screen.height() / 480.0);
}
int AtLeast(int pixels_at_800x480) {
  return static_cast<int>(std::floor(pixels_at_800x480 * ScreenScale()));
}
constexpr int kKeyAt800x480 = 64;
constexpr int kStatusTextAt800x480 = 28;
const char* const kKeys[] = {"key0", "key1", "key2", "key3", "key4",     "key5",
                             "key6", "key7", "key8", "key9", "keyErase", "okButton"};

void WindowTest::kioskFillsTheScreenBelowALiveClock() {
  PunchWindow kiosk(clock_, waiter_, Dir(), KioskOptions());
  kiosk.show();
  QVERIFY(QTest::qWaitForWindowExposed(&kiosk));
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  QCOMPARE(kiosk.size(), screen.size());
  QVERIFY(kiosk.windowFlags() & Qt::FramelessWindowHint);
  auto at = [&](const char* name) {
    auto* w = kiosk.findChild<QWidget*>(name);
    return w && w->isVisible() ? w->geometry() : QRect();
  };

  // Keys and buttons a finger hits, on the screen, none over another or over the texts.
  std::vector<QRect> taken;
  for (const char* name : {"number", "status1", "status2", "status3", "kioskHours"})
    taken.push_back(at(name));
  for (const char* name : {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7", "key8",
                           "key9", "keyErase", "okButton", "cancelButton", "helpButton"}) {
    const QRect key = at(name);
    QVERIFY2(key.width() >= AtLeast(kKeyAt800x480) && key.height() >= AtLeast(kKeyAt800x480), name);
    QVERIFY2(QRect(QPoint(), screen.size()).contains(key), name);
    for (const QRect& other : taken) QVERIFY2(!other.intersects(key), name);
    auto* button = kiosk.findChild<QPushButton*>(name);
    QVERIFY2(QFontMetrics(button->font()).horizontalAdvance(button->text()) < key.width(), name);
    taken.push_back(key);
  }
  // The status lines: large, one under the other, and the longest texts fit them.
  for (const char* name : {"status1", "status2", "status3", "kioskHours"}) {
    auto* line = kiosk.findChild<QLabel*>(name);
    QVERIFY2(QFontInfo(line->font()).pixelSize() >= AtLeast(kStatusTextAt800x480), name);
    QVERIFY2(QFontMetrics(line->font()).height() <= line->height(), name);
    for (const char* text :
         {"Already punched at another station", "Today 17.50 h \u00b7 Week 132.25 h"})
      QVERIFY2(
          QFontMetrics(line->font()).horizontalAdvance(QString::fromUtf8(text)) <= line->width(),
          name);
  }
  QVERIFY(at("status1").bottom() < at("status2").top());
  QVERIFY(at("status2").bottom() < at("status3").top());
  QVERIFY(!kiosk.findChild<QLabel*>("statusLabel")->isVisible());

  // The clock: the station's time and date as the locale writes them, above the status lines,
  // larger than every other text, and live.
  const auto pixels = [](QWidget* w) { return QFontInfo(w->font()).pixelSize(); };
  auto* time = kiosk.findChild<QLabel*>("kioskClock");
  auto* date = kiosk.findChild<QLabel*>("kioskDate");
  QVERIFY(time && date);
  QCOMPARE(time->text(), QLocale().toString(QTime(7, 30), KioskTimeFormat(QLocale())));
  QCOMPARE(date->text(), QLocale().toString(QDate(2026, 3, 10), QLocale::LongFormat));
  QVERIFY(time->geometry().bottom() < date->geometry().top());
  QVERIFY(date->geometry().bottom() < at("number").top());
  for (const char* name : {"number", "status2", "key1"})
    QVERIFY2(pixels(time) > pixels(kiosk.findChild<QWidget*>(name)), name);
  clock_.Set(MakeReading(2026, 3, 11, 15, 45));
  QTRY_COMPARE(time->text(), QLocale().toString(QTime(15, 45), KioskTimeFormat(QLocale())));
  QCOMPARE(date->text(), QLocale().toString(QDate(2026, 3, 11), QLocale::LongFormat));

  // Without --kiosk there is no keypad.
  for (const char* key : kKeys)
    QVERIFY2(std::string(key) == "okButton" || !window_->findChild<QWidget*>(key), key);
}

// Keys pressed with the mouse and with a finger type as the keyboard does; OK punches; the
// keyboard (and a badge reader, which is one) still types into the same field.
void WindowTest::kioskKeypadTypesByClickAndTouch() {
  window_.reset();
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), KioskOptions());
  window_->show();
  QApplication::setActiveWindow(window_.get());
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  auto key = [&](const char* name) { return window_->findChild<QPushButton*>(name); };
  for (const char* name : {"key1", "key0", "key7"}) QTest::mouseClick(key(name), Qt::LeftButton);
  QCOMPARE(Number()->text(), QStringLiteral("107"));
  Number()->setCursorPosition(0);  // Erase takes the last character wherever the cursor is
  QTest::mouseClick(key("keyErase"), Qt::LeftButton);
  QCOMPARE(Number()->text(), QStringLiteral("10"));
  QPointingDevice* finger = QTest::createTouchDevice();
  const QPoint one = key("key1")->geometry().center();
  QTest::touchEvent(window_.get(), finger).press(0, one, window_.get());
  QTest::touchEvent(window_.get(), finger).release(0, one, window_.get());
  QTRY_COMPARE(Number()->text(), QStringLiteral("101"));
  QVERIFY(Number()->hasFocus());  // the keys take no focus: the keyboard types on
  QTest::mouseClick(key("okButton"), Qt::LeftButton);
  QCOMPARE(int{RecordOf(0)[rec::kStatus.offset]}, 1);
  Type("103");
  QCOMPARE(Number()->text(), QStringLiteral("103"));
}

// In the kiosk the last punch's lines stay for 10 s, or until the next punch starts.
void WindowTest::kioskLinesStayUntilTheNextPunch() {
  window_.reset();
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), KioskOptions());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QCOMPARE(Line(1), QStringLiteral("Ann One"));
  QCOMPARE(Line(3), QStringLiteral("Time: 7:30"));
  QTimer* linger = nullptr;
  for (QTimer* timer : window_->findChildren<QTimer*>())
    if (timer->isActive() && timer->isSingleShot()) linger = timer;
  QVERIFY(linger);
  QCOMPARE(linger->interval(), 10'000);
  // The next punch replaces them at once.
  Watcher watcher(*window_, waiter_);
  Type("999");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(watcher.Saw({"Name not found. Try again", "or see your supervisor.", ""}));
  QVERIFY(!watcher.Saw({"Name not found. Try again", "or see your supervisor.", "Time: 7:30"}));
  QCOMPARE(Line(1), QStringLiteral("Name not found. Try again"));
  // A clock-out shows the employee's hours under the time, and they stay with the lines.
  auto* hours = window_->findChild<QLabel*>("kioskHours");
  QCOMPARE(hours->text(), QString());
  clock_.Set(MakeReading(2026, 3, 10, 15, 45));
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QCOMPARE(Line(3), QStringLiteral("Time: 15:45"));
  QCOMPARE(hours->text(), QString::fromUtf8("Today 8.25 h \u00b7 Week 8.25 h"));
  linger->start(1);  // the 10 s run out
  QTRY_COMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Line(2), QString());
  QCOMPARE(hours->text(), QString());
}

// The kiosk's chooser lists only the zones the employee may choose, larger, with a Cancel the
// size of a key that ends as a cancel.
void WindowTest::kioskChooserShowsOnlyPermittedZonesAndCancels() {
  window_.reset();
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), KioskOptions());
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  const Bytes before = ReadBytes(Dir() / "employee.dat");
  Watcher watcher(*window_, waiter_);
  std::vector<int> shown;
  QSize size, cancel_size;
  int zone_height = 0;
  OnModal modal([&](QWidget* dialog) {
    size = dialog->size();
    for (int z = 1; z <= kZoneCount; ++z) {
      auto* zone = dialog->findChild<QRadioButton*>(QStringLiteral("zone%1").arg(z));
      if (zone->isVisible()) {
        shown.push_back(z);
        zone_height = zone->height();
      }
    }
    auto* cancel = dialog->findChild<QPushButton*>("cancelButton");
    cancel_size = cancel->size();
    QTest::mouseClick(cancel, Qt::LeftButton);
  });
  Type("102");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(modal.seen());
  QCOMPARE(size, QGuiApplication::primaryScreen()->geometry().size());
  QCOMPARE(shown, (std::vector<int>{2, 5, 7}));
  QVERIFY(zone_height >= AtLeast(kKeyAt800x480));
  QVERIFY(cancel_size.width() >= AtLeast(kKeyAt800x480) &&
          cancel_size.height() >= AtLeast(kKeyAt800x480));
  QVERIFY(watcher.Saw({"Bob Two", "Clock-in cancelled", ""}));
  QVERIFY(ReadBytes(Dir() / "employee.dat") == before);
}

// Where no window manager draws the box's title (the kiosk, a bare X server: a window without
// frame margins) the box holds the whole instruction; elsewhere its first half is the title.
void WindowTest::helpSaysTheWholeSentenceWhereNoTitleIsDrawn() {
  const QString whole = QStringLiteral(
      "Type your ID number and press the ENTER key or the OK Button to Clock yourself IN or OUT");
  for (bool kiosk : {false, true}) {
    window_.reset();
    WindowOptions options{HostName(), {}};
    options.kiosk = kiosk;
    window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), options);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    const bool titles_drawn = !kiosk && window_->windowHandle()->frameMargins().top() > 0;
    QString title, text;
    int pixels = 0;
    QSize ok;
    OnModal modal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return w->close(), void();
      title = box->windowTitle();
      text = box->text();
      pixels = QFontInfo(box->font()).pixelSize();
      ok = box->buttons().front()->size();
      QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
    });
    QTest::mouseClick(Button("helpButton"), Qt::LeftButton);
    QVERIFY(modal.seen());
    if (titles_drawn) {
      QCOMPARE(title + " " + text, whole);
    } else {
      QCOMPARE(text, whole);
    }
    if (kiosk) {
      QVERIFY(pixels >= AtLeast(kStatusTextAt800x480));
      QVERIFY(ok.height() >= AtLeast(kKeyAt800x480));
    }
  }
}

// A reading with seconds: the clock shows hours and minutes, in the C locale too, whose short
// form of the time has seconds.
void WindowTest::kioskClockShowsHoursAndMinutes() {
  const QLocale saved;
  const QLocale kLocales[] = {QLocale::c(), QLocale(QLocale::German, QLocale::Germany),
                              QLocale(QLocale::English, QLocale::UnitedStates)};
  for (const QLocale& locale : kLocales) {
    QLocale::setDefault(locale);
    clock_.Set(MakeReading(2026, 3, 10, 7, 30, 25));
    PunchWindow kiosk(clock_, waiter_, Dir(), KioskOptions());
    const QString text = kiosk.findChild<QLabel*>("kioskClock")->text();
    QVERIFY2(text.contains(QStringLiteral("7:30")) && !text.contains(QStringLiteral("25")),
             qPrintable(locale.name() + ": " + text));
  }
  QLocale::setDefault(saved);
}

void WindowTest::kioskClosesOnlyOnCtrlAltQAndAConfirmation() {
  PunchWindow kiosk(clock_, waiter_, Dir(), KioskOptions());
  kiosk.show();
  QVERIFY(QTest::qWaitForWindowExposed(&kiosk));
  QApplication::setActiveWindow(&kiosk);
  QVERIFY(QTest::qWaitForWindowActive(&kiosk));
  QVERIFY(!kiosk.close());  // the window system's close (Alt-F4) is refused
  QVERIFY(kiosk.isVisible());
  for (QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
    QString question;
    OnModal modal([&](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return w->close(), void();
      question = box->text();
      QTest::mouseClick(box->button(answer), Qt::LeftButton);
    });
    QTest::keyClick(&kiosk, Qt::Key_Q, Qt::ControlModifier | Qt::AltModifier);
    QTRY_VERIFY(modal.seen());
    QCOMPARE(question, QStringLiteral("Close the time clock station?"));
    QTRY_COMPARE(kiosk.isVisible(), answer == QMessageBox::No);
  }
  // Without --kiosk, the window closes as it always did.
  QVERIFY(window_->close());
}

void WindowTest::kioskChooserIsFullScreenWithTouchSizedButtons() {
  PunchWindow kiosk(clock_, waiter_, Dir(), KioskOptions());
  ZoneChoice choice;
  choice.full_name = "Bob Two";
  for (int z = 1; z <= kZoneCount; ++z) choice.zones[z - 1] = kZoneNames[z - 1];
  choice.selectable.fill(true);
  ZoneDialog dialog(choice, &kiosk, true);
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  QCOMPARE(dialog.size(), QGuiApplication::primaryScreen()->geometry().size());
  auto zone = [&](int z) {
    return dialog.findChild<QRadioButton*>(QStringLiteral("zone%1").arg(z))->geometry();
  };
  for (int z = 1; z <= kZoneCount; ++z) QVERIFY(zone(z).height() >= AtLeast(kKeyAt800x480));
  for (const char* name : {"okButton", "cancelButton"}) {
    const QRect button = dialog.findChild<QPushButton*>(name)->geometry();
    QVERIFY2(button.height() >= AtLeast(kKeyAt800x480), name);
    QVERIFY2(dialog.rect().contains(button), name);
  }
  // Ten zones: two columns, in reading order.
  QCOMPARE(zone(2).top(), zone(1).top());
  QVERIFY(zone(1).right() < zone(2).left());
  QVERIFY(zone(9).bottom() < dialog.findChild<QPushButton*>("okButton")->geometry().top());
}

void WindowTest::timeTextFollowsTheOptions_data() {
  QTest::addColumn<bool>("kiosk");
  QTest::addColumn<bool>("minutes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("window") << false << false << "Time: 7:50";  // hundredths, as stored
  QTest::newRow("window --minutes") << false << true << "Time: 7:30";
  QTest::newRow("kiosk") << true << false << "Time: 7:30";
}

void WindowTest::timeTextFollowsTheOptions() {
  QFETCH(bool, kiosk);
  QFETCH(bool, minutes);
  QFETCH(QString, shown);
  WindowOptions options{HostName(), {}};
  options.kiosk = kiosk;
  options.station.time_in_minutes = minutes;
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), options);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  Watcher watcher(*window_, waiter_);
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(watcher.Saw({"Ann One", "Clocking IN - Zone #3", shown}));
}

// An employee with a PIN types it on the kiosk's keypad into the number field, masked, and OK
// checks it; the field is a number field again afterwards.
void WindowTest::kioskPinIsTypedMaskedOnTheKeypad() {
  WritePins(Dir() / kPinFileName, {{"101", *HashPin("4711")}});
  window_.reset();
  window_ = std::make_unique<PunchWindow>(clock_, waiter_, Dir(), KioskOptions());
  window_->show();
  QApplication::setActiveWindow(window_.get());
  QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
  auto key = [&](const char* name) { return window_->findChild<QPushButton*>(name); };
  const QString original_label = window_->findChild<QLabel*>("numberLabel")->text();
  Watcher watcher(*window_, waiter_);
  bool asked = false;
  bool masked = false;
  QString label;
  QString typed;
  int timeout = 0;
  watcher.on_state = [&](const Lines& lines) {
    if (lines[1] != QStringLiteral("PIN:") || asked) return;
    asked = true;
    masked = Number()->echoMode() == QLineEdit::Password;
    label = window_->findChild<QLabel*>("numberLabel")->text();
    auto* timer = window_->findChild<QTimer*>("pinTimeout");
    timeout = timer && timer->isActive() ? timer->interval() : -1;
    for (const char* name : {"key4", "key7", "key1", "key1"})
      QTest::mouseClick(key(name), Qt::LeftButton);
    typed = Number()->text();
    QTest::mouseClick(key("okButton"), Qt::LeftButton);
  };
  for (const char* name : {"key1", "key0", "key1", "okButton"})
    QTest::mouseClick(key(name), Qt::LeftButton);
  QVERIFY(asked);
  QVERIFY(masked);
  QCOMPARE(label, QStringLiteral("Enter your PIN:"));
  QCOMPARE(typed, QStringLiteral("4711"));
  QCOMPARE(timeout, 30000);
  QVERIFY(watcher.Saw({"Ann One", "Clocking IN - Zone #3", "Time: 7:30"}));
  QCOMPARE(int{RecordOf(0)[rec::kStatus.offset]}, 1);
  QCOMPARE(Number()->echoMode(), QLineEdit::Normal);
  QCOMPARE(Number()->text(), QString());
  QCOMPARE(window_->findChild<QLabel*>("numberLabel")->text(), original_label);
}

// Cancel ends the PIN entry, and so does a wrong PIN: nothing written either way.
void WindowTest::pinEntryEndsWithCancelOrAWrongPin_data() {
  QTest::addColumn<QString>("pin");  // empty: Cancel
  QTest::addColumn<QString>("line2");
  QTest::newRow("cancel") << ""
                          << "Punch cancelled";
  QTest::newRow("wrong PIN") << "4712"
                             << "Wrong PIN";
}

void WindowTest::pinEntryEndsWithCancelOrAWrongPin() {
  QFETCH(QString, pin);
  QFETCH(QString, line2);
  WritePins(Dir() / kPinFileName, {{"101", *HashPin("4711")}});
  const Bytes before = ReadBytes(Dir() / "employee.dat");
  Watcher watcher(*window_, waiter_);
  bool asked = false;
  watcher.on_state = [&](const Lines& lines) {
    if (lines[1] != QStringLiteral("PIN:") || asked) return;
    asked = true;
    if (pin.isEmpty()) {
      QTest::mouseClick(Button("cancelButton"), Qt::LeftButton);
    } else {
      Type(pin);
      QTest::keyClick(Number(), Qt::Key_Return);
    }
  };
  Type("101");
  QTest::keyClick(Number(), Qt::Key_Return);
  QVERIFY(asked);
  QVERIFY(watcher.Saw({"Ann One", line2, ""}));
  QVERIFY(ReadBytes(Dir() / "employee.dat") == before);
  QCOMPARE(Line(1), QStringLiteral("Waiting for Input"));
  QCOMPARE(Number()->echoMode(), QLineEdit::Normal);
}

}  // namespace ferrow

QTEST_MAIN(ferrow::WindowTest)
#include "window_test.moc"
