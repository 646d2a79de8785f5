// A private data directory per test, an Admin on it with a simulated clock, and helpers to
// read and plant the files' bytes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ferrow/admin/admin_commands.h"
#include "ferrow/admin/employee_fields.h"
#include "ferrow/calendar.h"
#include "ferrow/record_layout.h"
#include "tests/support/simulated_clock.h"

namespace ferrow::admin::testing_support {

using Bytes = std::vector<std::uint8_t>;

inline Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// A record whose every byte is set from a pattern, so that a change shows wherever it falls;
// text length bytes stay within their capacities.
inline Record PatternRecord(unsigned seed) {
  Record r;
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * 7 + seed * 13);
  for (const Field& f : rec::kLayout) {
    if (f.capacity != 0) r[f.offset] = static_cast<std::uint8_t>(r[f.offset] % (f.capacity + 1));
  }
  return r;
}

// A record as `add` makes it, with text bytes after each value and one open clock-in, so that
// commands that must not touch them can be caught doing so.
inline Record Employee(const std::string& number, const std::string& first, const std::string& last,
                       std::initializer_list<int> zones) {
  Record r = PatternRecord(static_cast<unsigned>(number.size()));
  ZoneSet set{};
  for (int z : zones) set[z - 1] = true;
  EXPECT_TRUE(EncodeText(r, rec::kFirst, first));
  EXPECT_TRUE(EncodeText(r, rec::kLast, last));
  EXPECT_TRUE(EncodeText(r, rec::kEmpnumber, number));
  SetZones(r, set);
  // Clocked out, every slot free; the other bytes keep their pattern.
  for (const Field& f : {rec::kStatus, rec::kZone, rec::kTimeinLow, rec::kTimeinHigh}) {
    r[f.offset] = 0;
  }
  for (std::size_t i = 0; i < rec::kTimezone.size; ++i) r[rec::kTimezone.offset + i] = 0;
  return r;
}

inline Bytes Concat(const std::vector<Record>& records) {
  Bytes bytes;
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

class AdminTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::path(::testing::TempDir()) / "admin-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  Admin MakeAdmin() { return Admin(dir_, clock_, out_, err_); }
  EmployeeStore Store() const { return EmployeeStore(EmployeePath(), LockWaits{}); }
  std::filesystem::path EmployeePath() const { return dir_ / "employee.dat"; }
  std::filesystem::path TcinitPath() const { return dir_ / "tcinit.dat"; }
  Bytes EmployeeBytes() const { return ReadBytes(EmployeePath()); }

  // Runs a command and keeps what it printed.
  template <typename F>
  int Do(F&& command) {
    out_.str("");
    err_.str("");
    Admin admin = MakeAdmin();
    return command(admin);
  }

  void Init() {
    ASSERT_EQ(Do([](Admin& a) { return a.Init({}); }), 0) << err_.str();
  }
  void Plant(const std::vector<Record>& records) { WriteBytes(EmployeePath(), Concat(records)); }
  Record RecordAt(std::size_t k) const {
    const Bytes b = EmployeeBytes();
    Record r{};
    EXPECT_GE(b.size(), (k + 1) * kRecordSize);
    if (b.size() >= (k + 1) * kRecordSize) {
      std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize), kRecordSize, r.begin());
    }
    return r;
  }

  std::filesystem::path dir_;
  SimulatedClock clock_{MakeReading(2026, 3, 10, 12, 0)};
  std::ostringstream out_;
  std::ostringstream err_;
};

// The offsets at which two records differ.
inline std::vector<std::size_t> Differences(const Record& a, const Record& b) {
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) at.push_back(i);
  }
  return at;
}

}  // namespace ferrow::admin::testing_support
