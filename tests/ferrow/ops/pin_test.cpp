// The PIN operations on a real data directory: what the pins file and the journal hold (never a
// PIN or a hash in the journal, never a PIN anywhere), their refusals, and the PINs of numbers
// that no employee holds any more going with compact or with the number given again.
#include "ferrow/ops/pin.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "ferrow/data/pin_tries.h"
#include "ferrow/data/pins.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/add.h"
#include "ferrow/ops/compact.h"
#include "ferrow/ops/edit.h"
#include "ferrow/ops/remove.h"
#include "tests/support/ops_fixture.h"
#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops {
namespace {

using testing_support::Employee;
using testing_support::OpsTest;
using testing_support::RefusalOf;

// Reads the bytes as they are. A file that can't be opened gives empty text, so a test that looks
// for something's absence also has to show that the file is there.
std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every journal file's lines, one after the other.
std::string JournalText(const std::filesystem::path& dir) {
  // The files come in no fixed order, so the text is good for searching but not for comparing as a
  // whole. A missing journal directory throws.
  std::string text;
  for (const auto& entry : std::filesystem::directory_iterator(JournalDir(dir)))
    text += FileText(entry.path());
  return text;
}

// Keeps the permission bits along with setuid, setgid and sticky, and drops the file type. If stat
// fails, the test is marked failed and the zeroed struct gives mode 0; ASSERT can't be used in a
// function that returns a value.
mode_t ModeOf(const std::filesystem::path& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  return st.st_mode & 07777;
}

class PinOpsTest : public OpsTest {
 protected:
  void SetUp() override {
    // The order sets the record numbers that the journal events name: 12 is record 0, AB7 record 1
    // and 3 record 2.
    Plant({Employee("12", {1}), Employee("AB7", {1}), Employee("3", {1})});
    // The directory alone turns journaling on, so the journal holds just the events of the
    // operations under test.
    std::filesystem::create_directory(JournalDir(dir_));
  }
  PinTable Pins() const { return ReadPins(dir_ / kPinFileName); }
  // Returns the numbers alone, and an empty list after marking the test failed if the listing is
  // refused. A check for an empty list therefore can't pass on a refusal.
  std::vector<std::string> Listed() const {
    const auto listed = ListPins(context_);
    EXPECT_TRUE(listed) << listed.error().message;
    return listed ? listed->numbers : std::vector<std::string>{};
  }
};

TEST_F(PinOpsTest, SetKeepsOnlyTheHashUnderTheStoredNumberAndJournalsNeither) {
  // Given in small letters but stored in capitals: the PIN has to be filed under the stored
  // spelling, or a lookup by the employee's own number would miss it.
  const auto set = SetPin(context_, {"ab7", "90817"});
  ASSERT_TRUE(set) << set.error().message;
  EXPECT_EQ(set->number, "AB7") << "the number as stored, which the station finds";
  EXPECT_FALSE(set->replaced);
  // Ends the test if the entry is missing, since at() below would throw.
  ASSERT_TRUE(Pins().contains("AB7"));
  EXPECT_TRUE(PinMatches(Pins().at("AB7"), "90817"));
  // Shows that the PIN isn't kept in plain text next to its hash. PinMatches has already shown
  // that the file is there and holds something.
  EXPECT_EQ(FileText(dir_ / kPinFileName).find("90817"), std::string::npos);
  EXPECT_EQ(ModeOf(dir_ / kPinFileName), 0660u);
  // The stations' list of wrong tries is ready for them, for the group.
  EXPECT_EQ(ModeOf(dir_ / kPinTriesFileName), 0660u);

  const auto again = SetPin(context_, {"AB7", "1234"});
  ASSERT_TRUE(again) << again.error().message;
  // The second PIN takes the place of the first under the same number, so the list still has one
  // entry.
  EXPECT_TRUE(again->replaced);
  EXPECT_TRUE(PinMatches(Pins().at("AB7"), "1234"));
  EXPECT_EQ(Listed(), std::vector<std::string>{"AB7"});

  const std::string journal = JournalText(dir_);
  // The "hash" key follows the record number directly, so the event has no field for the PIN in
  // between.
  EXPECT_NE(journal.find(R"("event":"pin-set","number":"AB7","record":1,"hash")"),
            std::string::npos)
      << journal;
  // $argon2id$ is how an encoded Argon2id hash begins, so this search would find the PIN's hash
  // wherever it stood in the journal.
  for (const char* secret : {"90817", "1234", "$argon2id$"})
    EXPECT_EQ(journal.find(secret), std::string::npos) << secret << " in " << journal;
}

TEST_F(PinOpsTest, RefusalsSayWhyAndChangeNothing) {
  // Gives the pins file some content, so the comparison at the end has something to compare.
  ASSERT_TRUE(SetPin(context_, {"12", "4711"}));
  const std::string before = FileText(dir_ / kPinFileName);
  // The refusals are collected while the table is built, in the order written, before the loop
  // looks at any of them. The bad PINs have 3 and 9 digits, just outside 4 to 8. They are all
  // tried on employee 3, so one stored by mistake would give the last case a PIN to clear.
  const struct {
    const char* what;
    std::optional<Refusal> refusal;
    int code;
    const char* message;
  } kCases[] = {
      {"too short", RefusalOf(SetPin(context_, {"3", "123"})), admin::kExitUsage,
       "a PIN is 4 to 8 digits"},
      {"too long", RefusalOf(SetPin(context_, {"3", "123456789"})), admin::kExitUsage,
       "a PIN is 4 to 8 digits"},
      {"not digits", RefusalOf(SetPin(context_, {"3", "12a4"})), admin::kExitUsage,
       "a PIN is 4 to 8 digits"},
      {"nobody", RefusalOf(SetPin(context_, {"99", "4711"})), admin::kExitFailed,
       "no employee has the number 99"},
      {"no PIN to clear", RefusalOf(ClearPin(context_, "3")), admin::kExitFailed,
       "employee 3 has no PIN"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A call that went through leaves the optional empty, and the test ends here before reading
    // from it.
    ASSERT_TRUE(c.refusal);
    EXPECT_EQ(c.refusal->code, c.code);
    EXPECT_NE(c.refusal->message.find(c.message), std::string::npos) << c.refusal->message;
  }
  EXPECT_EQ(FileText(dir_ / kPinFileName), before);
}

TEST_F(PinOpsTest, ClearTakesThePinAwayWithItsEvent) {
  ASSERT_TRUE(SetPin(context_, {"12", "4711"}));
  // A second PIN, to show that clearing takes away one entry and not the file's whole content.
  ASSERT_TRUE(SetPin(context_, {"3", "5555"}));
  const auto cleared = ClearPin(context_, "12");
  ASSERT_TRUE(cleared) << cleared.error().message;
  EXPECT_EQ(Listed(), std::vector<std::string>{"3"});
  EXPECT_NE(JournalText(dir_).find(R"("event":"pin-clear","number":"12","record":0,"hash")"),
            std::string::npos);
}

TEST_F(PinOpsTest, ARemovedEmployeesPinGoesWithCompactAndANumberGivenAgainStartsWithout) {
  ASSERT_TRUE(SetPin(context_, {"12", "4711"}));
  ASSERT_TRUE(SetPin(context_, {"3", "5555"}));
  ASSERT_TRUE(SetPin(context_, {"AB7", "6666"}));
  // Removes two of the three employees who have PINs, so that one PIN can go when its number is
  // given again and the other with compact.
  ASSERT_TRUE(Remove(context_, {"12", false}));
  ASSERT_TRUE(Remove(context_, {"3", false}));
  EXPECT_EQ(Listed().size(), 3u) << "removed, not yet compacted: the PINs stay";

  // 3 is given to a new employee before compact: the old PIN is not theirs.
  ASSERT_TRUE(Add(context_, {"3", "Eve", "Berg", "1"}));
  // Adding the new employee 3 dropped the old PIN at once. Had it stayed, the new holder of the
  // number could be clocked in with a PIN set for someone else. The PIN of 12 has to wait for
  // compact.
  EXPECT_EQ(Listed(), (std::vector<std::string>{"12", "AB7"}));

  const auto compacted = Compact(context_, false);
  ASSERT_TRUE(compacted) << compacted.error().message;
  // One and not two, because the PIN of 3 went with the Add.
  EXPECT_EQ(compacted->pins_dropped, 1u);
  EXPECT_EQ(Listed(), std::vector<std::string>{"AB7"});
  const std::string journal = JournalText(dir_);
  // The record is null in both events: the PIN belonged to a number whose employee was gone, so
  // there is no record to name.
  EXPECT_NE(journal.find(R"("event":"pin-clear","number":"12","record":null)"), std::string::npos);
  EXPECT_NE(journal.find(R"("event":"pin-clear","number":"3","record":null)"), std::string::npos);
  // Dropping entries must not narrow the file's mode, as the group still needs access afterwards.
  EXPECT_EQ(ModeOf(dir_ / kPinFileName), 0660u);
}

TEST_F(PinOpsTest, ThePinGoesWithTheEmployeeToANewNumber) {
  ASSERT_TRUE(SetPin(context_, {"12", "4711"}));
  ASSERT_TRUE(SetPin(context_, {"3", "5555"}));
  ASSERT_TRUE(Remove(context_, {"3", false}));  // 3 keeps a PIN until compact
  // Employee 12 takes the number 3, under which the removed employee's PIN is still filed. Two
  // PINs now claim one number, and the one that moves with the employee has to win.
  const auto renumbered = Edit(context_, {"12", {}, {}, {}, "3"});
  ASSERT_TRUE(renumbered) << renumbered.error().message;
  EXPECT_EQ(Listed(), std::vector<std::string>{"3"});
  EXPECT_TRUE(PinMatches(Pins().at("3"), "4711"))
      << "the employee's own PIN, not the removed one's";
  // Without a PIN of its own, an employee renumbered onto a removed one's number gets none.
  ASSERT_TRUE(SetPin(context_, {"AB7", "6666"}));
  // Leaves AB7 without a PIN. With the new holder of 3 removed as well, 4711 is still filed under
  // 3, so the renumbering below would pass it on to AB7 if the old entry weren't dropped.
  ASSERT_TRUE(ClearPin(context_, "AB7"));
  ASSERT_TRUE(Remove(context_, {"3", false}));
  ASSERT_TRUE(Edit(context_, {"AB7", {}, {}, {}, "3"}));
  EXPECT_TRUE(Listed().empty());
}

// The stations read pins and write pin-tries through the group of employee.dat.
TEST_F(PinOpsTest, TheFirstPinFilesAreInTheGroupOfTheEmployeeFile) {
  if (::getuid() != 0) GTEST_SKIP() << "giving a file another group needs root";
  constexpr gid_t kStations = 4242;
  // An owner of -1 tells chown to leave the owner alone. The group has to be set before the first
  // SetPin, which makes the PIN files and takes the group from this one.
  ASSERT_EQ(::chown((dir_ / kEmployeeFileName).c_str(), static_cast<uid_t>(-1), kStations), 0);
  ASSERT_TRUE(SetPin(context_, {"12", "4711"}));
  ASSERT_TRUE(SetPin(context_, {"3", "5555"}));  // a replacement keeps the group
  // The second SetPin has rewritten the pins by now, so this covers both the making of the files
  // and the replacement.
  for (const char* name : {kPinFileName, kPinTriesFileName}) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / name).c_str(), &st), 0);
    EXPECT_EQ(st.st_gid, kStations) << name;
  }
}

TEST_F(PinOpsTest, NoPinFileNoLockFileForAnAddOrACompact) {
  // Add and Compact both drop stale PINs when there are some. With no pins file they have nothing
  // to look after and must leave no trace of having looked.
  ASSERT_TRUE(Add(context_, {"77", "Eve", "Berg", "1"}));
  ASSERT_TRUE(Compact(context_, false));
  EXPECT_FALSE(std::filesystem::exists(dir_ / kPinLockFileName));
  EXPECT_FALSE(std::filesystem::exists(dir_ / kPinFileName));
  // A missing pins file lists as empty and not as a refusal, which Listed would report as a
  // failure.
  EXPECT_TRUE(Listed().empty());
}

}  // namespace
}  // namespace ferrow::ops
