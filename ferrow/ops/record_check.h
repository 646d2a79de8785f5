// `check`: reads both data files whole and lists every inconsistency, each with its file, the
// record and employee number it belongs to and the file offset of the bytes at fault. It
// changes nothing. What it looks for: a partial tail record; a text length byte over its
// field's capacity; an employee number of NUL characters or one an earlier record already
// holds (the station never finds such a record; a removed record, whose number's length is 0,
// is no finding); a used slot whose pair does not start with 4, has an
// hour over 23 or hundredths over 98, or that is longer than 16 hours, or whose pair zone is
// not a zone 1 to 10 (a pair whose clock times run backwards across the night summer time
// ended is named as the short shift it is, not as one longer than 16 hours); an open
// clock-in without a zone 1 to 10 or with a time out of range, or one that is the clock-in of
// the last pair filed today or the day before (a clock-out cut short before it cleared the
// clock-in: the next punch finishes it); a zone-name file too short to
// hold the ten names, or a name length byte over 20.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ferrow/data/data_files.h"
#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

struct Finding {
  std::filesystem::path file;
  std::optional<std::size_t> record;  // for the employee file
  std::string number;                 // the record's employee number, UTF-8
  std::uint64_t offset = 0;           // in the file
  std::string what;
};

// "FILE: record K (number N), offset O: WHAT".
std::string FindingText(const Finding& finding);

// What the checks of a record know of the present; nothing when left empty.
struct CheckClock {
  int today = 0;      // the work day now (1..365), 0 when unknown
  int now_value = 0;  // the clock value now (hour * 100 + hundredths)
  // How far the local UTC offset moves across a work day, in seconds (offset_changes.h).
  std::function<long(int day)> offset_change;
};

// Checks one record by itself and, through `numbers` (the folded numbers seen so far and
// where), against the records before it.
class RecordChecker {
 public:
  explicit RecordChecker(std::filesystem::path file, CheckClock clock = {})
      : file_(std::move(file)), clock_(std::move(clock)) {}
  void Check(std::size_t k, const Record& record, std::vector<Finding>& all);

 private:
  // An empty number, or one an earlier record holds.
  void CheckNumber(std::size_t k, const Record& record,
                   const std::function<void(std::size_t offset, std::string what)>& add);

  std::filesystem::path file_;
  CheckClock clock_;
  std::map<std::string, std::size_t> numbers_;
};

// Both checks read the file themselves; a file that cannot be read is a finding too.
std::vector<Finding> CheckEmployeeFile(const EmployeeStore& employees,
                                       const CheckClock& clock = {});
std::vector<Finding> CheckTcinit(const std::filesystem::path& file);

}  // namespace ferrow::admin
