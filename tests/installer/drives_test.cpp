#include "installer/drives.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "installer/dos/drive_table.h"
#include "installer/dos/host_dos.h"
#include "tests/installer/dos/temp_tree.h"
#include "tests/support/fake_dos.h"

namespace installer {
namespace {

using dos::DriveKind;
using dos::FakeDos;

// A and B floppies, C fixed with two FATs, D fixed with one, E remote (the removable-media
// query fails for it).
class DrivesTest : public ::testing::Test {
 protected:
  DrivesTest() {
    fake_.AddDrive('A', DriveKind::kFloppy1440K);
    fake_.AddDrive('B', DriveKind::kFloppy1200K);
    fake_.AddDrive('C', DriveKind::kFixed);
    fake_.AddDrive('D', DriveKind::kFixed).fats = 1;
    fake_.AddDrive('E', DriveKind::kRemote);
  }
  FakeDos fake_;
};

TEST_F(DrivesTest, TheQueriesOfEachDrive) {
  const struct {
    int drive;
    dos::Media fixed;
    std::optional<int> fats;
    dos::Remote remote;
  } kCases[] = {
      {1, dos::Media::kRemovable, 2, dos::Remote::kLocal},
      {2, dos::Media::kRemovable, 2, dos::Remote::kLocal},
      {3, dos::Media::kFixed, 2, dos::Remote::kLocal},
      {4, dos::Media::kFixed, 1, dos::Remote::kLocal},
      {5, dos::Media::kFailed, std::nullopt, dos::Remote::kRemote},
      {6, dos::Media::kFailed, std::nullopt, dos::Remote::kFailed},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.drive);
    EXPECT_EQ(DriveIsFixed(fake_, c.drive), c.fixed);
    EXPECT_EQ(FatCount(fake_, c.drive), c.fats);
    EXPECT_EQ(DriveIsRemote(fake_, c.drive), c.remote);
  }
}

TEST_F(DrivesTest, LocalHardDrivesHaveTwoFatsAndNetworkDrivesAreRemote) {
  EXPECT_EQ(CountBlockDrives(fake_), 4);
  EXPECT_EQ(FindLocalDrives(fake_), "C");
  EXPECT_EQ(FindNetworkDrives(fake_), "E");
}

TEST_F(DrivesTest, NoDriveAfterTheFirstFailingOneIsLocal) {
  fake_.AddDrive('F', DriveKind::kFixed);
  fake_.AddDrive('H', DriveKind::kRemote);
  fake_.AddDrive('Z', DriveKind::kRemote);
  EXPECT_EQ(CountBlockDrives(fake_), 4);
  EXPECT_EQ(FindLocalDrives(fake_), "C");
  // The network scan looks at every letter, past the gap at G.
  EXPECT_EQ(FindNetworkDrives(fake_), "EHZ");
}

TEST_F(DrivesTest, AFixedDriveWithoutParameterBlockIsNotLocal) {
  fake_.drive('C').fats = std::nullopt;
  fake_.drive('D').fats = 2;
  EXPECT_EQ(FindLocalDrives(fake_), "D");
  fake_.drive('D').fats = 3;
  EXPECT_EQ(FindLocalDrives(fake_), "");
}

TEST(DrivesNoBlockDrives, QueryFailingForAGivesNoLocalDrivesAndAnySourceIsAccepted) {
  FakeDos fake;
  // A answers the query even without a disk in it, as on every PC: scripted to fail here.
  fake.AddDrive('A', DriveKind::kFloppy1440K, 0).media = dos::Media::kFailed;
  fake.AddDrive('C', DriveKind::kFixed);
  fake.current_drive = 3;
  EXPECT_EQ(CountBlockDrives(fake), 0);
  const DriveList local = FindLocalDrives(fake);
  EXPECT_EQ(local, "");
  char source = '?';
  std::uint8_t floppy_class = 9;
  EXPECT_TRUE(CheckSourceDrive(fake, local, source, floppy_class));
  EXPECT_EQ(source, 'C');
}

TEST(DrivesSizes, FloppySizeClassFollowsTheFormat) {
  const struct {
    DriveKind kind;
    std::uint8_t want;
  } kCases[] = {
      {DriveKind::kFloppy360K, 1},  {DriveKind::kFloppy720K, 0},  {DriveKind::kFloppy1200K, 1},
      {DriveKind::kFloppy1440K, 0}, {DriveKind::kFloppy2880K, 0}, {DriveKind::kFixed, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(dos::DriveKindName(c.kind)));
    FakeDos fake;
    fake.AddDrive('A', c.kind);
    fake.current_drive = 1;
    EXPECT_EQ(FloppySizeClass(fake, 1), c.want);
    EXPECT_EQ(FloppySizeClass(fake, dos::kCurrentDrive), c.want);
  }
  FakeDos fake;
  // An invalid drive (-1 bytes) and sizes just off the 5.25-inch ones.
  EXPECT_EQ(FloppySizeClass(fake, 2), 0);
  fake.AddDrive('A', DriveKind::kFixed).total_size = 354 * 1024 + 1023;
  EXPECT_EQ(FloppySizeClass(fake, 1), 1);
  fake.drive('A').total_size = 355 * 1024;
  EXPECT_EQ(FloppySizeClass(fake, 1), 0);
  fake.drive('A').total_size = 1185 * 1024;
  EXPECT_EQ(FloppySizeClass(fake, 1), 1);
}

TEST_F(DrivesTest, SourceDriveMustNotBeALocalHardDrive) {
  const DriveList local = FindLocalDrives(fake_);
  const struct {
    int current;
    bool accepted;
    char source;
    std::uint8_t floppy_class;
  } kCases[] = {
      {3, false, '?', 7},  // started as A:INSTALL from the prompt of C
      {1, true, 'A', 0},   // the floppy prompt of a 1.44 MB drive
      {2, true, 'B', 1},   // a 1.2 MB drive
      {4, true, 'D', 0},   // a fixed drive that is not a local hard drive
      {5, true, 'E', 0},   // a network drive
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.current);
    fake_.current_drive = c.current;
    char source = '?';
    std::uint8_t floppy_class = 7;
    EXPECT_EQ(CheckSourceDrive(fake_, local, source, floppy_class), c.accepted);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(floppy_class, c.floppy_class);
  }
}

// The same machine on the host layer, from a drive table.
class HostDrivesTest : public ::testing::Test {
 protected:
  dos::HostDos Make(const std::string& table_text, const std::string& cwd) {
    dos::ParsedDriveTable parsed = dos::ParseDriveTable(table_text);
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    return dos::HostDos(std::move(*parsed.table), cwd);
  }
  std::string Machine() {
    return "A: floppy-1.44M " + tree_.Dir("a") + "\nB: floppy-1.2M " + tree_.Dir("b") +
           "\nC: fixed " + tree_.Dir("c") + " fats=2\nD: fixed " + tree_.Dir("d") +
           " fats=1\nE: remote " + tree_.Dir("e") + "\n";
  }
  dos::testing::TempTree tree_;
};

TEST_F(HostDrivesTest, TheMachineGivesLocalCAndNetworkE) {
  dos::HostDos host = Make(Machine(), tree_.Path("a"));
  EXPECT_EQ(CountBlockDrives(host), 4);
  EXPECT_EQ(FindLocalDrives(host), "C");
  EXPECT_EQ(FindNetworkDrives(host), "E");
}

TEST_F(HostDrivesTest, AHardDriveAfterAMissingLetterIsNotLocal) {
  const std::string table = "A: floppy-1.44M " + tree_.Dir("a") + "\nB: floppy-1.2M " +
                            tree_.Dir("b") + "\nD: fixed " + tree_.Dir("d") + "\nF: remote " +
                            tree_.Dir("f") + "\n";
  dos::HostDos host = Make(table, tree_.Path("a"));
  EXPECT_EQ(FindLocalDrives(host), "");
  EXPECT_EQ(FindNetworkDrives(host), "F");
}

// Tables without a B, or without any floppy (a table built from the mounts of a machine
// with no removable media): the letters A and B still answer the removable-media query, as
// they do on every PC under DOS, so the hard drives after them count.
TEST_F(HostDrivesTest, TheFloppyLettersAnswerWithoutTableLines) {
  const struct {
    const char* name;
    std::string table;
  } kCases[] = {
      {"A only", "A: floppy-1.44M " + tree_.Dir("a") + "\nC: fixed " + tree_.Dir("c") +
                     " fats=2\nD: fixed " + tree_.Dir("d") + " fats=1\nF: remote " +
                     tree_.Dir("f") + "\n"},
      {"no floppy", "C: fixed " + tree_.Dir("c") + "\nF: remote " + tree_.Dir("f") + "\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    dos::HostDos host = Make(c.table, tree_.Path("c"));
    const DriveList local = FindLocalDrives(host);
    EXPECT_EQ(local, "C");
    EXPECT_EQ(FindNetworkDrives(host), "F");
    char source = '?';
    std::uint8_t floppy_class = 7;
    EXPECT_FALSE(CheckSourceDrive(host, local, source, floppy_class));
  }
}

TEST_F(HostDrivesTest, StartedOnCRefusedOnTheFloppiesAccepted) {
  const std::string table = Machine();
  const struct {
    const char* cwd;
    bool accepted;
    char source;
    std::uint8_t floppy_class;
  } kCases[] = {
      {"c", false, '?', 7},
      {"a", true, 'A', 0},
      {"b", true, 'B', 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.cwd);
    dos::HostDos host = Make(table, tree_.Path(c.cwd));
    const DriveList local = FindLocalDrives(host);
    char source = '?';
    std::uint8_t floppy_class = 7;
    EXPECT_EQ(CheckSourceDrive(host, local, source, floppy_class), c.accepted);
    EXPECT_EQ(source, c.source);
    EXPECT_EQ(floppy_class, c.floppy_class);
  }
}

}  // namespace
}  // namespace installer
