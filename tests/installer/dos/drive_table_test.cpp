/*
 * Checks how drive table text becomes a table and how that table becomes text again. A parse
 * yields either a table or an error with a line number and a message, so the tests look at the
 * table first and read the error when there is none. Loading takes the same text from a file and
 * adds the file's path to the message, or builds the table from the host's mounts when given a
 * null path. Drives are looked up by number, counted from 1 for A:.
 */
#include "installer/dos/drive_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(DriveTableTest, ReadsEveryKindRootAndOption) {
  ParsedDriveTable parsed = ParseDriveTable(
      "# letter  kind         root(s)                          options\n"
      "A:        floppy-1.44M /srv/dist/disk1 /srv/dist/disk2  \n"
      "C:        fixed        /var/lib/apps                    fats=2\n"
      "\n"
      "   # an indented comment\n"
      "d:        fixed        /data                            fats=1 free=1000000\r\n"
      "F:        remote       /mnt/share\n");
  // Stops the test here on failure, since the next line dereferences the optional; `t` refers into
  // `parsed`, which must outlive it.
  ASSERT_TRUE(parsed.table) << parsed.error.message;
  const DriveTable& t = *parsed.table;
  ASSERT_TRUE(t.Find(1));
  EXPECT_EQ(t.Find(1)->kind, DriveKind::kFloppy1440K);
  EXPECT_THAT(t.Find(1)->roots, ElementsAre("/srv/dist/disk1", "/srv/dist/disk2"));
  // The line for A: gives no fats=, so 2 is the default.
  EXPECT_EQ(t.Find(1)->fats, 2);
  EXPECT_FALSE(t.Find(2));
  EXPECT_EQ(t.Find(3)->fats, 2);
  EXPECT_EQ(t.Find(4)->fats, 1);
  // This line ends in \r\n and its letter is lower case: the \r must not become part of the
  // number, and d: must land at 4.
  EXPECT_EQ(t.Find(4)->free, 1000000);
  EXPECT_THAT(t.Find(4)->roots, ElementsAre("/data"));
  EXPECT_EQ(t.Find(6)->kind, DriveKind::kRemote);
  EXPECT_FALSE(t.Find(6)->free);
  // 0 and 27 lie just outside A: to Z:, and the lookup must answer with nothing, as it does for
  // the unlisted B:.
  EXPECT_FALSE(t.Find(0));
  EXPECT_FALSE(t.Find(27));
}

TEST(DriveTableTest, KindsAndTheirFloppySizes) {
  const struct {
    const char* name;
    DriveKind kind;
    // Room for files, not raw capacity: a 1.44M disk has 2880 sectors of 512 bytes, and 1457664 is
    // 2847 of them. Kinds that are not floppies have no fixed size.
    std::optional<std::int32_t> size;
  } kCases[] = {
      {"floppy-360K", DriveKind::kFloppy360K, 362496},
      {"floppy-720K", DriveKind::kFloppy720K, 730112},
      {"floppy-1.2M", DriveKind::kFloppy1200K, 1213952},
      {"floppy-1.44M", DriveKind::kFloppy1440K, 1457664},
      {"floppy-2.88M", DriveKind::kFloppy2880K, 2915328},
      {"fixed", DriveKind::kFixed, std::nullopt},
      {"remote", DriveKind::kRemote, std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DriveKindFromName(c.name), c.kind);
    EXPECT_EQ(DriveKindName(c.kind), c.name);
    EXPECT_EQ(FloppySize(c.kind), c.size);
    EXPECT_EQ(IsFloppy(c.kind), c.size.has_value());
  }
  // Names match by exact case, and a floppy needs its size in the name.
  EXPECT_FALSE(DriveKindFromName("Fixed"));
  EXPECT_FALSE(DriveKindFromName("floppy"));
}

TEST(DriveTableTest, BadLinesNameTheirLineNumber) {
  const struct {
    const char* text;
    int line;
    const char* message;
  } kCases[] = {
      {"# drives\nC fixed /x\n", 2, "not a drive letter"},
      {"1: fixed /x\n", 1, "not a drive letter"},
      {"AB: fixed /x\n", 1, "not a drive letter"},
      {"C: fixed /x\n\nc: fixed /y\n", 3, "listed twice"},
      {"C:\n", 1, "has no kind"},
      {"C: floppy /x\n", 1, "unknown kind \"floppy\""},
      {"C: fixed\n", 1, "has no root"},
      {"C: fixed fats=2\n", 1, "has no root"},
      {"C: fixed relative/dir\n", 1, "not an absolute path"},
      {"C: fixed /x size=3\n", 1, "unknown option \"size\""},
      {"C: fixed /x fats=two\n", 1, "fats= needs a number"},
      {"C: fixed /x fats=256\n", 1, "fats= needs a number"},
      {"C: fixed /x fats=-1\n", 1, "fats= needs a number"},
      {"C: fixed /x free=\n", 1, "free= needs a number"},
      {"C: fixed /x free=12k\n", 1, "free= needs a number"},
      {"C: fixed /x free=-5\n", 1, "free= needs a number"},
      {"A: floppy-1.44M /a /b\nC: fixed /x /y\n", 2, "only a floppy drive"},
      {"C: fixed /bad\\04\n", 1, "bad \\ escape"},
      {"C: fixed /bad\\000\n", 1, "bad \\ escape"},
      {"", 0, "lists no drive"},
      {"# only comments\n\n", 0, "lists no drive"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    ParsedDriveTable parsed = ParseDriveTable(c.text);
    EXPECT_FALSE(parsed.table);
    EXPECT_EQ(parsed.error.line, c.line);
    EXPECT_THAT(parsed.error.message, HasSubstr(c.message));
  }
}

TEST(DriveTableTest, AMessageShowsTheFirst80CharactersOfAWord) {
  const std::string huge(1 << 20, 'k');
  // The long word stands in turn as option name, kind, drive letter and root, so each of these
  // messages must shorten it. The braced list lives as long as the loop, which keeps `text` valid.
  for (const std::string& text : {"C: fixed /x " + huge + "=1\n", "C: " + huge + "\n",
                                  huge + " fixed /x\n", "C: fixed " + huge + "/x\n"}) {
    // Cut short so that a failure doesn't print the megabyte of text.
    SCOPED_TRACE(text.substr(0, 12));
    ParsedDriveTable parsed = ParseDriveTable(text);
    ASSERT_FALSE(parsed.table);
    EXPECT_THAT(parsed.error.message, HasSubstr(huge.substr(0, 80) + "..."));
    EXPECT_LT(parsed.error.message.size(), 200u);
  }
}

TEST(DriveTableTest, FreeSpaceAboveTheDosLimitIsCapped) {
  // 5000000000 doesn't fit in 32 bits, so it has to be read in a wider type before it is capped;
  // too large a value is lowered, not refused.
  ParsedDriveTable parsed = ParseDriveTable("D: fixed /d free=5000000000\n");
  ASSERT_TRUE(parsed.table);
  EXPECT_EQ(parsed.table->Find(4)->free, kMaxDosBytes);
}

TEST(DriveTableTest, FormatReadsBackWithTheInsertedDiskFirst) {
  ParsedDriveTable parsed = ParseDriveTable(
      "A: floppy-720K /d/one /d/two /d/three\n"
      "C: fixed /with\\040space fats=1 free=77\n"
      "F: remote /net\n");
  ASSERT_TRUE(parsed.table);
  // Holds one backslash and a '#', which the table's syntax uses for escapes and comments, so
  // formatting must write them in a form that parses back to the same path.
  parsed.table->Find(3)->roots[0] = "/odd\\name#x";
  parsed.table->Find(1)->inserted = 1;
  std::string text = FormatDriveTable(*parsed.table);
  ParsedDriveTable again = ParseDriveTable(text);
  ASSERT_TRUE(again.table) << again.error.message << "\n" << text;
  // The text has no option for the inserted disk, so the roots are rotated to start at index 1:
  // one, two, three becomes two, three, one, and the disks keep their cyclic order.
  EXPECT_THAT(again.table->Find(1)->roots, ElementsAre("/d/two", "/d/three", "/d/one"));
  EXPECT_EQ(again.table->Find(1)->kind, DriveKind::kFloppy720K);
  EXPECT_THAT(again.table->Find(3)->roots, ElementsAre("/odd\\name#x"));
  EXPECT_EQ(again.table->Find(3)->fats, 1);
  EXPECT_EQ(again.table->Find(3)->free, 77);
  EXPECT_EQ(again.table->Find(6)->kind, DriveKind::kRemote);
}

TEST(DriveTableTest, LoadNamesTheFileInItsErrors) {
  testing::TempTree tree;
  std::string file = tree.File("drives", "C: fixed /x\nD: fast /y\n");
  ParsedDriveTable parsed = LoadDriveTable(file.c_str());
  EXPECT_FALSE(parsed.table);
  EXPECT_EQ(parsed.error.line, 2);
  EXPECT_THAT(parsed.error.message, HasSubstr(file + ", line 2: unknown kind"));

  // This path is never created, so the load fails on opening the file and the message must still
  // name it.
  std::string missing = tree.Path("none");
  parsed = LoadDriveTable(missing.c_str());
  EXPECT_FALSE(parsed.table);
  EXPECT_THAT(parsed.error.message, HasSubstr(missing));

  std::string good = tree.File("good", "C: fixed /x\n");
  EXPECT_TRUE(LoadDriveTable(good.c_str()).table);
}

TEST(DriveTableTest, LoadWithoutAFileReadsTheHostMounts) {
  ParsedDriveTable parsed = LoadDriveTable(nullptr);
  ASSERT_TRUE(parsed.table);
  ASSERT_TRUE(parsed.table->Find(3));
  // The host's root directory becomes C:, drive 3, so this result depends on the mounts of the
  // machine that runs the test.
  EXPECT_EQ(parsed.table->Find(3)->Root(), "/");
}

}  // namespace
}  // namespace dos
