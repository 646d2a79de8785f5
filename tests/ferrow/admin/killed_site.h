// A data directory with the journal on where ferrow-admin's clock-out, compact and add are
// killed with SIGKILL at random moments, each kill followed by the next punch of the employee
// at a station, as a supervisor and an employee who saw no confirmation would go on: one work
// day a trial. The stations punch on a simulated clock and ferrow-admin runs under libfaketime
// at the trial's moment, so that the journal's events follow each other in time as they
// happened. Half the kills fall at a random moment of the whole run, half just after the
// command's event reached the journal (between the event and the file's change, where a kill
// is rare by chance). What a trial finds wrong is a test failure naming the trial; the figures
// count the kills that fell inside the save (after the event, before the change was whole), the
// shifts filed twice and the confirmed changes lost.
//
// Used by the crash test and by the head-office test that syncs a site made so.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ferrow/admin/admin_cli.h"
#include "ferrow/data/calendar.h"
#include "ferrow/data/employee_fields.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/timesheet.h"
#include "ferrow/station/punch.h"
#include "tests/ferrow/admin/admin_process.h"
#include "tests/support/fake_panel.h"
#include "tests/support/record_builder.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin::testing_support {

struct CrashFigures {
  std::string what;
  unsigned long trials = 0;
  int inside_the_save = 0;  // kills after the event and before the change was whole
  int doubled = 0;          // shifts (or employees) filed twice
  int lost = 0;             // changes confirmed and then missing

  friend std::ostream& operator<<(std::ostream& out, const CrashFigures& f) {
    return out << "[ crash    ] " << f.what << ": " << f.trials << " trials, " << f.inside_the_save
               << " kills inside the save, " << f.doubled << " doubled, " << f.lost << " lost\n";
  }
};

// Under a sanitizer's runtime a ferrow-admin started with libfaketime preloaded can hang in its
// start (the two runtimes wait on each other; seen under AddressSanitizer), so the trials run in
// the plain build only.
inline constexpr bool kUnderSanitizer =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

class KilledSite {
 public:
  static constexpr std::string_view kClockedIn = "K7";  // the employee clock-out files for
  // Trials on one site at most: a work day each from 2026-03-12 on, within the file's year
  // (which holds no year) and before March 1 (which it shows as "02-29/03-01").
  static constexpr unsigned long kMostTrials = 350;

  KilledSite(std::filesystem::path dir, unsigned seed) : dir_(std::move(dir)), random_(seed) {}

  // The files, the journal begun, and the employee whom clock-out clocks out (zone 2 only).
  void Init() {
    ASSERT_EQ(Admin(Day(-2, 12, 0), {"init", "--zone", "Hall", "--zone", "Yard"}), 0) << said_;
    ASSERT_EQ(Admin(Day(-2, 12, 1), {"add", std::string(kClockedIn), "--first", "Kim", "--last",
                                     "Lee", "--zones", "2"}),
              0)
        << said_;
  }

  // The employee clocked in at 08:00 by a station, `clock-out --at 16:30` killed, then the
  // employee's next punch at 16:45 (and one more at 16:50 when that clocked in again): the
  // 08:00 shift filed once, at 16:30 when the command said so.
  void ClockOutTrial(CrashFigures& figures) {
    const int day = NextDay();
    const std::string number(kClockedIn);
    Punch(number, Day(day, 8, 0));
    const Killed k = RunKilled({"clock-out", number, "--at", "16:30"}, Day(day, 16, 40), figures);
    const Record after_kill = Find(number).value_or(Record{});
    Punch(number, Day(day, 16, 45));
    if (IsClockedIn(number)) Punch(number, Day(day, 16, 50));

    const auto r = Find(number);
    ASSERT_TRUE(r) << Trial(figures);
    const int work_day = WorkDayOf(Day(day, 12, 0));
    const std::vector<Pair> shifts = PairsFrom(*r, work_day, 8, 0);
    figures.doubled += shifts.size() > 1;
    EXPECT_EQ(shifts.size(), 1u) << Trial(figures) << ": the 08:00 shift filed that often";
    EXPECT_FALSE(ReadClockIn(*r).IsOpen()) << Trial(figures);
    const bool at_1630 =
        !shifts.empty() && shifts[0].OutHour() == 16 && shifts[0].OutHundredths() == 50;
    if (k.confirmed && !at_1630) {
      ++figures.lost;
      ADD_FAILURE() << Trial(figures) << ": the confirmed clock-out at 16:30 is lost";
    }
    figures.inside_the_save += k.killed && at_1630 && ReadClockIn(after_kill).IsOpen();
    ExpectCheckAndVerifyPass(figures);
  }

  // A removed employee before the one who punches (so that compact renumbers that one), the
  // employee clocked in at 08:00, `compact` killed, then the employee's clock-out at 16:30: the
  // shift filed once, the removed record gone when compact said so.
  void CompactTrial(CrashFigures& figures) {
    const int day = NextDay();
    const std::string gone = "G" + std::to_string(day);
    const std::string number = "M" + std::to_string(day);
    ASSERT_EQ(
        Admin(Day(day, 6, 0), {"add", gone, "--first", "Gus", "--last", "Gone", "--zones", "1"}), 0)
        << said_;
    ASSERT_EQ(
        Admin(Day(day, 6, 1), {"add", number, "--first", "Max", "--last", "Moe", "--zones", "2"}),
        0)
        << said_;
    ASSERT_EQ(Admin(Day(day, 6, 2), {"remove", gone}), 0) << said_;
    Punch(number, Day(day, 8, 0));
    const std::size_t records = RecordCount();
    const Killed k = RunKilled({"compact"}, Day(day, 12, 0), figures);
    const bool compacted = RecordCount() < records;
    Punch(number, Day(day, 16, 30));

    const auto r = Find(number);
    ASSERT_TRUE(r) << Trial(figures);
    const std::vector<Pair> shifts = PairsFrom(*r, WorkDayOf(Day(day, 12, 0)), 8, 0);
    figures.doubled += shifts.size() > 1;
    EXPECT_EQ(shifts.size(), 1u) << Trial(figures) << ": the 08:00 shift filed that often";
    EXPECT_FALSE(ReadClockIn(*r).IsOpen()) << Trial(figures);
    if (k.confirmed && !compacted) {
      ++figures.lost;
      ADD_FAILURE() << Trial(figures) << ": compact said it compacted; the file was not";
    }
    figures.inside_the_save += k.killed && k.journaled && !compacted;
    ExpectCheckAndVerifyPass(figures);
  }

  // `add` killed; a record cut short is repaired and an employee not there is added again, as
  // the supervisor who saw no confirmation does; then the new employee's shift of 08:00 to
  // 16:30 at a station: one record of the number, the shift filed once.
  void AddTrial(CrashFigures& figures) {
    const int day = NextDay();
    const std::string number = "A" + std::to_string(day);
    const std::vector<std::string> add = {"add",    number, "--first", "Ada",
                                          "--last", "New",  "--zones", "1"};
    const Killed k = RunKilled(add, Day(day, 6, 0), figures);
    const bool cut_short = std::filesystem::file_size(EmployeePath()) % kRecordSize != 0;
    if (cut_short) {
      EXPECT_EQ(Admin(Day(day, 6, 1), {"repair"}), 0) << Trial(figures) << said_;
    }
    const bool there = Find(number).has_value();
    if (k.confirmed && !there) {
      ++figures.lost;
      ADD_FAILURE() << Trial(figures) << ": add said it added " << number << "; it is not there";
    }
    figures.inside_the_save += k.killed && k.journaled && !there;
    if (!there) {
      EXPECT_EQ(Admin(Day(day, 6, 2), add), 0) << Trial(figures) << said_;
    }
    Punch(number, Day(day, 8, 0));
    Punch(number, Day(day, 16, 30));

    const int holders = CountNumber(number);
    figures.doubled += holders > 1;
    EXPECT_EQ(holders, 1) << Trial(figures) << ": records holding " << number;
    const auto r = Find(number);
    ASSERT_TRUE(r) << Trial(figures);
    EXPECT_EQ(PairsFrom(*r, WorkDayOf(Day(day, 12, 0)), 8, 0).size(), 1u) << Trial(figures);
    ExpectCheckAndVerifyPass(figures);
  }

  // The file's hours report (MM-DD) and the journal's (YYYY-MM-DD) of every trial's day, as CSV:
  // the same rows once the journal's dates lose their year (in the order of the file's records
  // in the one, of the numbers in the other).
  void ExpectReportsAgree() {
    const auto [from, to] = JournalRange();
    const std::vector<std::string> file =
        Rows(Report({"--from", from.substr(5), "--to", to.substr(5)}));
    const std::vector<std::string> journal =
        Rows(WithoutYears(Report({"--from", from, "--to", to})));
    EXPECT_GT(file.size(), 1u) << "hours in the report";
    std::vector<std::string> only_file, only_journal;
    std::set_difference(file.begin(), file.end(), journal.begin(), journal.end(),
                        std::back_inserter(only_file));
    std::set_difference(journal.begin(), journal.end(), file.begin(), file.end(),
                        std::back_inserter(only_journal));
    EXPECT_TRUE(only_file.empty() && only_journal.empty())
        << "rows of the file's report only: " << testing::PrintToString(only_file)
        << "; of the journal's only: " << testing::PrintToString(only_journal);
  }

  // The journal's report of every trial's day, as `report` gives it with these options added.
  std::string JournalReport(const std::vector<std::string>& options = {}) {
    const auto [from, to] = JournalRange();
    std::vector<std::string> args = {"--from", from, "--to", to};
    args.insert(args.end(), options.begin(), options.end());
    return Report(args);
  }
  std::pair<std::string, std::string> JournalRange() const {
    return {DateText(Day(0, 0, 0)), DateText(Day(next_day_, 0, 0))};
  }

  void ExpectCheckAndVerifyPass(const CrashFigures& figures) {
    for (const char* command : {"check", "verify"}) {
      const Finished f = RunAdmin(dir_, {command});
      EXPECT_EQ(f.code, 0) << Trial(figures) << ": " << command << ": " << f.out.substr(0, 3000)
                           << f.err;
    }
  }

  const std::filesystem::path& Dir() const { return dir_; }

 private:
  struct Killed {
    bool killed = false;     // by the kill, before it ended
    bool confirmed = false;  // it said it made the change
    bool journaled = false;  // its event reached the journal
  };

  // The first trial of each figure runs whole, to know how long a run takes; every later one is
  // killed, at a random moment of that span or just after the journal grew.
  Killed RunKilled(const std::vector<std::string>& args, const ClockReading& at,
                   CrashFigures& figures) {
    const std::uintmax_t journal_before = JournalBytes();
    std::chrono::microseconds* full = &spans_[figures.what];
    AdminProcess p(dir_, args, dir_ / "killed", FakeTimeAt(at));
    const auto start = std::chrono::steady_clock::now();
    if (full->count() != 0) {
      if (std::bernoulli_distribution(0.5)(random_)) {
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, full->count() * 5 / 4)(random_)));
      } else {
        // Until the event is there (or the run would have ended twice over), then at most
        // a little more.
        while (JournalBytes() == journal_before &&
               std::chrono::steady_clock::now() - start < 2 * *full) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(
            std::uniform_int_distribution<long>(0, kAfterEventMicroseconds)(random_)));
      }
      p.Kill();
    }
    const Finished f = p.Wait();
    if (full->count() == 0) {
      *full = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
      EXPECT_EQ(f.code, 0) << f.out << f.err;
    }
    ++figures.trials;
    Killed k;
    k.killed = f.signal == SIGKILL;
    k.confirmed = f.code == 0;
    k.journaled = JournalBytes() > journal_before;
    EXPECT_TRUE(k.killed || k.confirmed) << Trial(figures) << ": " << f.out << f.err;
    return k;
  }

  std::vector<std::string> FakeTimeAt(const ClockReading& at) const {
    char text[40];
    std::snprintf(text, sizeof text, "FAKETIME=@%04d-%02d-%02d %02d:%02d:%02d", at.year, at.month,
                  at.day, at.hour, at.minute, at.second);
    // A sanitizer build runs under the preload too.
    return {"LD_PRELOAD=" FERROW_FAKETIME_LIB, text, "TZ=UTC",
            "ASAN_OPTIONS=verify_asan_link_order=0"};
  }

  // A command run here, on the simulated clock at `at`; what it said is kept in said_.
  int Admin(const ClockReading& at, std::vector<std::string> args) {
    args.insert(args.begin(), {"ferrow-admin", "--data-dir", dir_.string()});
    std::ostringstream out, err;
    const SimulatedClock clock(at);
    const int code = admin::RunAdmin(args, clock, out, err);
    said_ = out.str() + err.str();
    return code;
  }

  std::string Report(std::vector<std::string> range) {
    range.insert(range.begin(), "report");
    range.push_back("--csv");
    const Finished f = RunAdmin(dir_, range);
    EXPECT_EQ(f.code, 0) << f.err;
    return f.out;
  }

  // A CSV's lines, the heading first and then the rows in order.
  static std::vector<std::string> Rows(const std::string& csv) {
    std::istringstream in(csv);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (!lines.empty()) std::sort(lines.begin() + 1, lines.end());
    return lines;
  }

  // "2026-03-12" in the date column becomes "03-12".
  static std::string WithoutYears(const std::string& csv) {
    std::istringstream in(csv);
    std::string result;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::istringstream cells(line);
      for (std::string cell; std::getline(cells, cell, ',');) fields.push_back(cell);
      if (fields.size() > kDateColumn && fields[kDateColumn].size() == 10) {
        fields[kDateColumn].erase(0, 5);
      }
      for (std::size_t i = 0; i < fields.size(); ++i) result += (i ? "," : "") + fields[i];
      result += '\n';
    }
    return result;
  }
  static constexpr std::size_t kDateColumn = 3;
  // How long after its event reached the journal a kill may come: about the event's flush.
  static constexpr long kAfterEventMicroseconds = 2000;  // number, first name, last name, date

  void Punch(const std::string& number, const ClockReading& when) {
    FakePanel panel;
    SimulatedClock clock(when);
    Station station(panel, clock, panel.waiter(), dir_, "gate");
    panel.TypeNumber(number);
    station.PunchTypedNumber();
  }

  // Trial days from 2026-03-12 on (day 0); the journal begins two days before.
  static ClockReading Day(int day, int hour, int minute) {
    const std::chrono::year_month_day ymd{std::chrono::sys_days{std::chrono::year{2026} / 3 / 12} +
                                          std::chrono::days{day}};
    return MakeReading(static_cast<int>(ymd.year()), static_cast<int>(unsigned(ymd.month())),
                       static_cast<int>(unsigned(ymd.day())), hour, minute);
  }
  static std::string DateText(const ClockReading& r) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", r.year, r.month, r.day);
    return text;
  }
  int NextDay() {
    EXPECT_LT(next_day_, static_cast<int>(kMostTrials)) << "the file's days come round again";
    return next_day_++;
  }
  std::string Trial(const CrashFigures& figures) const {
    return figures.what + " trial " + std::to_string(figures.trials);
  }

  std::filesystem::path EmployeePath() const { return dir_ / "employee.dat"; }
  std::size_t RecordCount() const {
    return std::filesystem::file_size(EmployeePath()) / kRecordSize;
  }
  std::vector<Record> Records() const {
    const Bytes bytes = ReadBytes(EmployeePath());
    std::vector<Record> records;
    for (std::size_t k = 0; k < bytes.size() / kRecordSize; ++k) {
      records.push_back(RecordInBytes(bytes, k));
    }
    return records;
  }
  std::optional<Record> Find(const std::string& number) const {
    for (const Record& r : Records()) {
      if (!IsRemoved(r) && RecordNumber(r) == number) return r;
    }
    return std::nullopt;
  }
  int CountNumber(const std::string& number) const {
    int n = 0;
    for (const Record& r : Records()) n += RecordNumber(r) == number;
    return n;
  }
  bool IsClockedIn(const std::string& number) const {
    const auto r = Find(number);
    return r && ReadClockIn(*r).IsOpen();
  }
  // The pairs of work day `day` clocked in at hh:00 (a stored time of hundredths 0).
  static std::vector<Pair> PairsFrom(const Record& r, int day, int hour, int hundredths) {
    std::vector<Pair> pairs;
    for (int s = 0; s < kSlots; ++s) {
      const auto p = UsedPair(r, s, day);
      if (p && p->InHour() == hour && p->InHundredths() == hundredths) pairs.push_back(*p);
    }
    return pairs;
  }
  std::uintmax_t JournalBytes() const {
    std::uintmax_t bytes = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_ / "journal", ec)) {
      if (e.path().filename().string().starts_with("admin-")) bytes += e.file_size(ec);
    }
    return bytes;
  }

  std::filesystem::path dir_;
  std::mt19937 random_;
  int next_day_ = 0;
  std::map<std::string, std::chrono::microseconds> spans_;  // of a whole run, per figure
  std::string said_;
};

}  // namespace ferrow::admin::testing_support
