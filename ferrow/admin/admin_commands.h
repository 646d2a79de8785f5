// The commands of ferrow-admin on one data directory. Each command takes its arguments as the
// command line gave them (UTF-8 texts), checks them all before it touches a file, prints what
// it did on `out` and any warning or error on `err`, and returns the exit code: 0 done, 1
// failed (the files as they were), 2 bad usage. "Today" comes from the Clock.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "ferrow/data/calendar.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/journal/admin_journal.h"
#include "ferrow/journal/journal_log.h"

namespace ferrow::admin {

struct InitOptions {
  std::vector<std::string> zone_names;  // zones 1, 2... in order; "Zone N" for the others
  bool force = false;                   // replace existing files
};

struct AddOptions {
  std::string number;
  std::string first;
  std::string last;
  std::string zones;  // "1,3,5"
};

struct EditOptions {
  std::string number;
  std::optional<std::string> first;
  std::optional<std::string> last;
  std::optional<std::string> zones;
  std::optional<std::string> new_number;
};

struct ClockOutOptions {
  std::string number;
  std::string at;                   // HH:MM
  std::optional<std::string> date;  // MM-DD; today when absent
  std::optional<std::string> zone;  // the pair's zone when the open clock-in has none
  bool force = false;               // file a shift longer than 16 hours (kLongestShiftHundredths)
};

struct ReportOptions {
  std::string from;  // MM-DD (from the employee file) or YYYY-MM-DD (from the journal)
  std::string to;
  bool csv = false;
  std::string by = "day";                               // "day" or "week" (full dates only)
  std::optional<double> overtime_after = std::nullopt;  // hours a week (with --by week)
  std::optional<std::string> totals = std::nullopt;     // a CSV file for the totals
};

struct HistoryOptions {
  std::optional<std::string> number;
  std::optional<std::string> from;  // YYYY-MM-DD
  std::optional<std::string> to;
  bool csv = false;
};

inline constexpr std::chrono::seconds kDefaultLockWait{30};

class Admin {
 public:
  // `lock_wait`: how long a command waits for a lock another program holds.
  Admin(std::filesystem::path data_dir, const Clock& clock, std::ostream& out, std::ostream& err,
        std::chrono::milliseconds lock_wait = kDefaultLockWait);

  // The reason stored with the events of the changing commands that follow.
  void SetReason(std::optional<std::string> reason) { journal_.SetReason(std::move(reason)); }
  // Who the events of the commands that follow name as their writer (`by`), in place of
  // "admin:USER": the web console's supervisor.
  void SetBy(std::string by) { journal_.SetBy(std::move(by)); }

  int Init(const InitOptions& options);
  int Zones();
  int SetZone(std::string_view zone, std::string_view name);
  int Add(const AddOptions& options);
  int Edit(const EditOptions& options);
  int Remove(std::string_view number, bool force);
  int List();
  int Show(std::string_view number);
  int ClockOut(const ClockOutOptions& options);
  int Clear(std::string_view number);
  int Report(const ReportOptions& options);
  int Check();
  int History(const HistoryOptions& options);
  int Verify();
  // The report from the journal, for a range of full dates.
  void JournalReport(const ReportOptions& options, const Date& from, const Date& to);
  // Writes `csv` to the --totals file.
  void WriteTotals(const std::string& file, const std::string& csv);
  int Demo(bool force);
  int Compact(bool force);
  int Repair();
  // Turns the journal on for an existing data directory.
  int JournalStart();

 private:
  using Found = FoundRecord;

  template <typename Body>
  int Run(Body&& body);
  void Warn(const std::string& message);

  // The first record with this number (the station's), warning about later ones.
  Found Find(const std::string& number);
  // Finds the record with `number` afresh, under its lock, and changes it (the change announces
  // itself in the journal last); returns it changed.
  Record Change(const std::string& number,
                const std::function<void(std::size_t k, Record&)>& change);
  // Refuses `number` when a record holds it already.
  void RefuseTaken(const std::string& number);

  // Creates journal/ when it does not exist: its start event and, when employee.dat holds
  // records, a copy of it as the baseline verify holds later pairs against. False when the
  // journal was on already.
  bool BeginJournal();
  void AnnounceDemo(const std::vector<Record>& records);

  void RefuseExisting(bool force);
  struct NewFiles {
    bool employee;
    bool tcinit;
  };
  void WriteNewFiles(const std::array<std::string, kZoneCount>& cp437_names,
                     const std::vector<Record>& records, bool force, NewFiles which);
  std::array<std::string, kZoneCount> ZoneNamesUtf8(bool warn);
  std::string Status(const ClockInFields& clock_in,
                     const std::array<std::string, kZoneCount>& names);

  DataDir data_;
  EmployeeStore employees_;
  const Clock& clock_;
  std::ostream& out_;
  std::ostream& err_;
  AdminJournal journal_;
};

}  // namespace ferrow::admin
