/*
 * Runs ReadDescription over many texts of INSTALL.DAT and compares the whole InstallDescription
 * afterwards. The fixture's Read puts a text on floppy drive A of a FakeDos, calls the reader and
 * turns a thrown run-time error into its code, so a case can tell a file read, a file not found
 * and a stop apart. The tables name a starting description and list only what the file should
 * change, so they also show which settings stay as they were. The last test takes the same reader
 * through HostDos on a temporary directory tree.
 */
#include "installer/description.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "installer/dos/drive_table.h"
#include "installer/dos/host_dos.h"
#include "installer/runtime/runtime_error.h"
#include "tests/installer/dos/temp_tree.h"
#include "tests/support/fake_dos.h"

namespace installer {
namespace {

using dos::DriveKind;
using dos::FakeDos;
using dos::FakeOp;

// The eight lines are in the order the reader takes them: footer, title, two disk counts, space,
// directory, start command and the program to run afterwards. The blanks around the first two are
// there because texts must come back untrimmed.
constexpr char kFullFile[] =
    " Footer text \r\n"
    "  Title  \r\n"
    "3\r\n"
    "4\r\n"
    "1000000\r\n"
    "KOLBENT\\TIME\r\n"
    "ferrow\r\n"
    "SETUP.EXE /Q\r\n";

// The settings a full file gives; cases change what they expect from it.
InstallDescription FullSettings() {
  InstallDescription d;
  d.FooterText = " Footer text ";
  d.TitleText = "  Title  ";
  d.DiskCount35 = 3;
  d.DiskCount525 = 4;
  d.SpaceNeeded = 1000000;
  d.TargetDir = "KOLBENT\\TIME";
  d.StartCommand = "ferrow";
  d.PostInstallProgram = "SETUP.EXE /Q";
  return d;
}

// A function rather than a constant, so that it fits the base column of the case table beside
// FullSettings and FooterAndTitle.
InstallDescription BuiltIn() { return InstallDescription{}; }

// The start of the number cases' files: "F" and "T" on lines 1 and 2.
InstallDescription FooterAndTitle() {
  InstallDescription d;
  d.FooterText = "F";
  d.TitleText = "T";
  return d;
}

// The framework builds a new fixture for each test, but the cases of one table share its fake:
// each Read relies on AddFile putting the new contents in place of the previous case's.
class DescriptionTest : public ::testing::Test {
 protected:
  DescriptionTest() {
    fake_.AddDrive('A', DriveKind::kFloppy1440K);
    fake_.AddDrive('C', DriveKind::kFixed);
  }

  // Reads A:\INSTALL.DAT with the given contents; the error code of the stop, if any.
  std::optional<int> Read(const std::string& contents, InstallDescription& d) {
    fake_.AddFile("A:\\INSTALL.DAT", contents);
    try {
      // Assigned only when the reader returns. After a stop found_ still holds the value of an
      // earlier call, so check it only when Read gave nullopt.
      found_ = ReadDescription(fake_, 'A', d);
    } catch (const runtime::RunTimeError& stop) {
      return stop.code;
    }
    return std::nullopt;
  }

  FakeDos fake_;
  bool found_ = false;
};

TEST_F(DescriptionTest, BuiltInTextsBeforeAnyFile) {
  InstallDescription d;
  // The blanks at both ends belong to the built-in texts.
  EXPECT_EQ(d.TitleText, " Kolbent Installation Program ");
  EXPECT_EQ(d.FooterText, "  Press ESCape to exit  ");
}

TEST_F(DescriptionTest, FilesGiveTheirSettings) {
  const std::string long_line(300, 'x');
  const std::string cut_line(255, 'x');
  // The reader ends a line at CR, so these eight LF-ended lines come back as one footer with the
  // LFs in it.
  const std::string lf_only = "Footer\nTitle\n3\n4\n5\nDIR\nGO\nSETUP\n";
  // 400 bytes with an LF at index 10. The 255 bytes kept are 10 times 'y', the LF and 244 more
  // 'y'.
  std::string lf_long(400, 'y');
  lf_long[10] = '\n';
  const struct {
    const char* what;
    std::string contents;
    // Plain function pointers are enough here because none of the lambdas captures anything.
    InstallDescription (*base)();
    void (*expect)(InstallDescription&);
  } kCases[] = {
      {"all eight lines", kFullFile, FullSettings, [](InstallDescription&) {}},
      {"lines after the eighth are not read", std::string(kFullFile) + "ninth\r\n$zz\r\n",
       FullSettings, [](InstallDescription&) {}},
      {"CR alone ends a line",
       " Footer text \r  Title  \r3\r4\r1000000\rKOLBENT\\TIME\rferrow\rSETUP.EXE /Q\r",
       FullSettings, [](InstallDescription&) {}},
      {"no line end after the last line",
       " Footer text \r\n  Title  \r\n3\r\n4\r\n1000000\r\nKOLBENT\\TIME\r\nferrow\r\nSETUP.EXE /Q",
       FullSettings, [](InstallDescription&) {}},
      {"empty file", "", BuiltIn, [](InstallDescription&) {}},
      {"Ctrl-Z first", "\x1A" + std::string(kFullFile), BuiltIn, [](InstallDescription&) {}},
      {"Ctrl-Z after the title",
       " Footer text \r\n  Title  \r\n\x1A"
       "3\r\n4\r\n",
       BuiltIn,
       [](InstallDescription& d) {
         // The 3 and 4 stand behind the Ctrl-Z, so both disk counts keep their built-in values.
         d.FooterText = " Footer text ";
         d.TitleText = "  Title  ";
       }},
      {"Ctrl-Z inside a line ends the text",
       "Foot\x1A"
       "er\r\nTitle\r\n",
       BuiltIn, [](InstallDescription& d) { d.FooterText = "Foot"; }},
      {"only a footer line", "Only footer\r\n", BuiltIn,
       [](InstallDescription& d) { d.FooterText = "Only footer"; }},
      {"LF-only lines are one line", lf_only, BuiltIn,
       [](InstallDescription& d) { d.FooterText = "Footer\nTitle\n3\n4\n5\nDIR\nGO\nSETUP\n"; }},
      {"a long LF-only file keeps 255 bytes of it", lf_long, BuiltIn,
       [](InstallDescription& d) {
         d.FooterText = std::string(10, 'y') + "\n" + std::string(244, 'y');
       }},
      {"300-character line keeps 255, next setting from the next line",
       long_line + "\r\n" + long_line + "\r\n7\r\n", BuiltIn,
       [](InstallDescription& d) {
         // The 45 characters beyond 255 are dropped, not carried into the next setting; otherwise
         // the title would be those 45 and the 7 would be read too late.
         d.FooterText = std::string(255, 'x');
         d.TitleText = std::string(255, 'x');
         d.DiskCount35 = 7;
       }},
      {"one LF after CR is swallowed, a second starts the next text", "F\r\n\nT\r\n", BuiltIn,
       [](InstallDescription& d) {
         d.FooterText = "F";
         d.TitleText = "\nT";
       }},
      {"empty text lines", "\r\n\r\n", BuiltIn,
       [](InstallDescription& d) {
         // An empty line is a value and replaces the built-in text, unlike a file that ends before
         // the line.
         d.FooterText = "";
         d.TitleText = "";
       }},
      {"bytes kept as they stand", "\xB3 caf\x82 \t\r\n\x01\xFF\r\n", BuiltIn,
       [](InstallDescription& d) {
         d.FooterText = "\xB3 caf\x82 \t";
         d.TitleText = "\x01\xFF";
       }},
      {"number followed by more words", "F\r\nT\r\n3 disks of 1.44 MB\r\n4\r\n", FooterAndTitle,
       [](InstallDescription& d) {
         // Only the first word of a number line counts. The rest of the line is dropped, so the
         // next number is looked for on the following line.
         d.DiskCount35 = 3;
         d.DiskCount525 = 4;
       }},
      {"spaces and tabs before a number, hex 0A", "F\r\nT\r\n  \t 2\r\n$0A\r\n$ff\r\n",
       FooterAndTitle,
       [](InstallDescription& d) {
         // The dollar sign marks hex in either case: $0A is 10 and $ff is 255.
         d.DiskCount35 = 2;
         d.DiskCount525 = 10;
         d.SpaceNeeded = 255;
       }},
      {"blank line before a number reads on", "F\r\nT\r\n\r\n2\r\n4\r\n-5\r\nDIR\r\nGO\r\n",
       FooterAndTitle,
       [](InstallDescription& d) {
         // The blank third line is passed over, so the later settings each come from one line
         // further down. A negative space figure is accepted as it stands.
         d.DiskCount35 = 2;
         d.DiskCount525 = 4;
         d.SpaceNeeded = -5;
         d.TargetDir = "DIR";
         d.StartCommand = "GO";
       }},
      {"256 and 300 keep their low 8 bits", "F\r\nT\r\n256\r\n300\r\n", FullSettings,
       [](InstallDescription& d) {
         // 256 is 0x100, whose low byte is 0, and 300 - 256 = 44. The base is FullSettings, with
         // counts 3 and 4, so a stored 0 can be told from a count left alone.
         d.FooterText = "F";
         d.TitleText = "T";
         d.DiskCount35 = 0;
         d.DiskCount525 = 44;
       }},
      {"$FFFFFFFF is -1", "F\r\nT\r\n1\r\n1\r\n$FFFFFFFF\r\n", FooterAndTitle,
       [](InstallDescription& d) {
         d.DiskCount35 = 1;
         d.DiskCount525 = 1;
         d.SpaceNeeded = -1;
       }},
      {"largest and signed figures", "F\r\nT\r\n+1\r\n-1\r\n2147483647\r\n", FooterAndTitle,
       [](InstallDescription& d) {
         // -1 cut to its low 8 bits is 255, while the space figure keeps 32 bits and takes
         // 2147483647 whole.
         d.DiskCount35 = 1;
         d.DiskCount525 = 255;
         d.SpaceNeeded = 2147483647;
       }},
      {"$80000000 reads as negative", "F\r\nT\r\n0\r\n0\r\n$80000000\r\n", FooterAndTitle,
       [](InstallDescription& d) { d.SpaceNeeded = -2147483647 - 1; }},
      {"only the first 32 characters of a word count",
       "F\r\nT\r\n" + std::string(31, '0') + "5xyz\r\n", FooterAndTitle,
       [](InstallDescription& d) { d.DiskCount35 = 5; }},
      {"file ends before a number word: 0", "F\r\nT\r\n1\r\n2\r\n   \r\n", FullSettings,
       [](InstallDescription& d) {
         // Blanks are left after the 2, so the reader starts on the space figure, finds no word
         // and stores 0 over the base's 1000000. The settings after it keep the base's values.
         d.FooterText = "F";
         d.TitleText = "T";
         d.DiskCount35 = 1;
         d.DiskCount525 = 2;
         d.SpaceNeeded = 0;
       }},
      {"a number word ended by Ctrl-Z",
       "F\r\nT\r\n12\x1A"
       "34\r\n",
       FullSettings,
       [](InstallDescription& d) {
         // The digits before the Ctrl-Z still count as a word. Nothing is left for the second
         // count, which stays at the base's 4 instead of becoming 0.
         d.FooterText = "F";
         d.TitleText = "T";
         d.DiskCount35 = 12;
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // What the file does not reach keeps the starting values.
    InstallDescription d = c.base();
    // Built from the same base as d, so the comparison below covers the untouched settings as well
    // as the changed ones.
    InstallDescription want = c.base();
    c.expect(want);
    EXPECT_EQ(Read(c.contents, d), std::nullopt);
    EXPECT_TRUE(found_);
    EXPECT_EQ(d, want);
    // Checked after each case, so that a file left open is reported under the case that left it.
    EXPECT_EQ(fake_.OpenHandles(), 0u);
  }
}

// A number is decimal digits with at most one sign, or a dollar sign and hex digits with no sign.
// Decimal -2147483648 is refused although $80000000 gives that same value in the table above.
// Cutting a word to 32 characters does not rescue it: 32 nines still overflow.
TEST_F(DescriptionTest, MalformedNumbersStopWith106) {
  const struct {
    const char* what;
    std::string contents;
  } kCases[] = {
      {"disk count spelled in letters", "F\r\nT\r\nthree\r\n"},
      {"one above 2147483647", "F\r\nT\r\n1\r\n1\r\n2147483648\r\n"},
      {"decimal -2147483648", "F\r\nT\r\n1\r\n1\r\n-2147483648\r\n"},
      {"nine hex digits", "F\r\nT\r\n$100000000\r\n"},
      {"a sign alone", "F\r\nT\r\n-\r\n"},
      {"a dollar sign alone", "F\r\nT\r\n$\r\n"},
      {"sign after the dollar", "F\r\nT\r\n$-1\r\n"},
      {"digits and letters", "F\r\nT\r\n3rd\r\n"},
      {"hex digits without the dollar", "F\r\nT\r\n0A\r\n"},
      {"two signs", "F\r\nT\r\n+-3\r\n"},
      {"a decimal point", "F\r\nT\r\n1.5\r\n"},
      {"blank line 3 pulls a directory name into SpaceNeeded",
       "F\r\nT\r\n\r\n2\r\n4\r\nKOLBENT\r\nGO\r\n"},
      {"33 digits whose first 32 overflow", "F\r\nT\r\n" + std::string(33, '9') + "\r\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    InstallDescription d;
    EXPECT_EQ(Read(c.contents, d), runtime::kRunTimeInvalidNumber);
  }
}

// The four refusals are no file, a hidden one, a system one and a directory of that name. They
// share one description, so the final comparison shows that none of them stored anything.
TEST_F(DescriptionTest, MissingHiddenOrSystemFileIsNotFound) {
  InstallDescription d = FullSettings();
  EXPECT_FALSE(ReadDescription(fake_, 'A', d));
  fake_.AddFile("A:\\INSTALL.DAT", "X\r\nY\r\n", dos::kAttrHidden);
  EXPECT_FALSE(ReadDescription(fake_, 'A', d));
  fake_.AddFile("A:\\INSTALL.DAT", "X\r\nY\r\n", dos::kAttrSystem | dos::kAttrArchive);
  EXPECT_FALSE(ReadDescription(fake_, 'A', d));
  fake_.AddDirectory("C:\\INSTALL.DAT");
  EXPECT_FALSE(ReadDescription(fake_, 'C', d));
  EXPECT_EQ(d, FullSettings());
}

TEST_F(DescriptionTest, ReadOnlyFileAndTheRootWhateverTheCurrentDirectory) {
  fake_.AddFile("A:\\INSTALL.DAT", "X\r\nY\r\n", dos::kAttrReadOnly);
  fake_.AddFile("A:\\SUB\\INSTALL.DAT", "sub\r\n");
  // Drives count from 1 for A. With SUB as the current directory there, a path without the root
  // would pick up "sub" as the footer.
  fake_.current_drive = 1;
  fake_.current_dirs[1] = "SUB";
  InstallDescription d;
  EXPECT_TRUE(ReadDescription(fake_, 'A', d));
  EXPECT_EQ(d.FooterText, "X");
  EXPECT_EQ(d.TitleText, "Y");
}

TEST_F(DescriptionTest, FailedOpenReadOrCloseStopsWithTheDosError) {
  const struct {
    FakeOp op;
    int error;
  } kCases[] = {
      {FakeOp::kOpen, dos::kErrorAccessDenied},
      {FakeOp::kRead, dos::kErrorReadFault},
      {FakeOp::kClose, dos::kErrorInvalidHandle},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.error);
    // Without this the failed open of the first case would still be set and would stop the later
    // ones before their read or close.
    fake_.ClearFailures();
    fake_.FailOn(c.op, "A:\\INSTALL.DAT", c.error);
    InstallDescription d;
    EXPECT_EQ(Read(kFullFile, d), c.error);
  }
}

// The same reader over the host layer: a host name in any case, a file read in several
// blocks, and a file hidden by its DOS attributes.
TEST(HostDescriptionTest, ReadsTheRootOfTheSourceDriveOnTheHost) {
  dos::testing::TempTree tree;
  const std::string footer(200, 'f');
  tree.File("a/install.dat", footer + "\r\nTitle\r\n2\r\n3\r\n$10\r\nAPPS\r\nRUN\r\n\r\n");
  tree.File("b/INSTALL.DAT", "X\r\n");
  // 0x22 is the archive bit with the hidden bit, so drive B holds the file but the reader must not
  // find it.
  tree.DosAttrib("b/INSTALL.DAT", "0x22");
  dos::ParsedDriveTable parsed = dos::ParseDriveTable("A: floppy-1.44M " + tree.Path("a") +
                                                      "\nB: floppy-1.2M " + tree.Path("b") + "\n");
  ASSERT_TRUE(parsed.table) << parsed.error.message;
  // The table is moved into the host layer, so parsed.table must not be used after this line.
  dos::HostDos host(std::move(*parsed.table), tree.Path("a"));

  InstallDescription d;
  ASSERT_TRUE(ReadDescription(host, 'A', d));
  InstallDescription want;
  want.FooterText = footer;
  want.TitleText = "Title";
  want.DiskCount35 = 2;
  want.DiskCount525 = 3;
  want.SpaceNeeded = 16;
  want.TargetDir = "APPS";
  want.StartCommand = "RUN";
  // The eighth line of the file is empty, which gives an empty program name; $10 above is 16.
  want.PostInstallProgram = "";
  EXPECT_EQ(d, want);

  InstallDescription untouched;
  EXPECT_FALSE(ReadDescription(host, 'B', untouched));
  EXPECT_EQ(untouched, InstallDescription{});
}

}  // namespace
}  // namespace installer
