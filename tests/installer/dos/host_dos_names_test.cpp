// Names the host layer takes a short way to. Create-new and rename look a new name up
// among the directory names the layer keeps, and leave the name itself to O_EXCL and
// RENAME_NOREPLACE: what anybody else made there since, in any case of its letters, and a
// link put in the name's place, must still be seen as in the way. Open tries a name as it
// is spelled before looking it up: a name in another case, or through a link that stays
// on the drive, must still be found, and the exact name still win.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "installer/dos/host_dos.h"
#include "tests/installer/dos/dos_helpers.h"
#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using testing::Bytes;

class HostDosNamesTest : public ::testing::Test {
 protected:
  HostDosNamesTest() {
    tree_.Dir("c/Apps");
    tree_.Dir("outside");
  }

  HostDos Make() {
    ParsedDriveTable parsed = ParseDriveTable("C: fixed " + tree_.Path("c") + "\n");
    EXPECT_TRUE(parsed.table) << parsed.error.message;
    return HostDos(std::move(*parsed.table), tree_.Path("c"));
  }

  // A copy's temporary file in C:\APPS holding `contents`; making it reads the names of
  // the directory, which the layer then keeps.
  void MakeTemporary(HostDos& dos, std::string_view contents) {
    Result<int> made = dos.CreateNew("C:\\APPS\\~INST000.TMP", 0);
    ASSERT_TRUE(made.Ok()) << made.error;
    EXPECT_EQ(dos.Write(made.value, Bytes(contents)).value, contents.size());
    EXPECT_EQ(dos.Close(made.value), kErrorNone);
  }

  testing::TempTree tree_;
};

TEST_F(HostDosNamesTest, NamesMadeByOthersSinceTheNamesWereKeptAreInTheWay) {
  HostDos dos = Make();
  MakeTemporary(dos, "new");
  // Made behind the layer's back after it kept the directory's names.
  tree_.File("c/Apps/Late.Txt", "late, read-only", 0444);
  tree_.File("c/Apps/EXACT.TXT", "exact");
  const struct {
    const char* name;
    int create_new;
    int rename;
    const char* host;  // the file that must hold `kept` afterwards
    const char* kept;
  } kCases[] = {
      {"C:\\APPS\\LATE.TXT", kErrorFileExists, kErrorAccessDenied, "c/Apps/Late.Txt",
       "late, read-only"},
      {"C:\\APPS\\late.txt", kErrorFileExists, kErrorAccessDenied, "c/Apps/Late.Txt",
       "late, read-only"},
      {"C:\\APPS\\EXACT.TXT", kErrorFileExists, kErrorNone, "c/Apps/EXACT.TXT", "new"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Result<int> made = dos.CreateNew(c.name, 0);
    EXPECT_EQ(made.error, c.create_new);
    if (made.Ok()) dos.Close(made.value);
    EXPECT_EQ(dos.Rename("C:\\APPS\\~INST000.TMP", c.name), c.rename);
    EXPECT_EQ(tree_.Read(c.host), c.kept);
  }
  // The replaced file kept its name; no second file beside it in another case.
  EXPECT_EQ(testing::Found(dos, "C:\\APPS\\*.*", kAttrArchive).size(), 2u);
  EXPECT_FALSE(tree_.Exists("c/Apps/~INST000.TMP"));
}

TEST_F(HostDosNamesTest, ALinkInPlaceOfANewNameLeadsNowhereOutsideTheDrive) {
  const std::string secret = tree_.File("outside/secret", "secret");
  ASSERT_EQ(symlink(secret.c_str(), tree_.Path("c/Apps/OUT.TXT").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("outside/made").c_str(), tree_.Path("c/Apps/DANGLE.TXT").c_str()),
            0);
  HostDos dos = Make();
  MakeTemporary(dos, "new");
  for (const char* name : {"C:\\APPS\\OUT.TXT", "C:\\APPS\\DANGLE.TXT", "C:\\APPS\\dangle.txt"}) {
    SCOPED_TRACE(name);
    Result<int> made = dos.CreateNew(name, 0);
    EXPECT_FALSE(made.Ok());
    if (made.Ok()) dos.Close(made.value);
    EXPECT_NE(dos.Rename("C:\\APPS\\~INST000.TMP", name), kErrorNone);
  }
  EXPECT_EQ(tree_.Read("outside/secret"), "secret");
  EXPECT_FALSE(tree_.Exists("outside/made"));
  EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path("c/Apps/OUT.TXT")));
  EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path("c/Apps/DANGLE.TXT")));
  EXPECT_EQ(tree_.Read("c/Apps/~INST000.TMP"), "new");
}

// The target of a rename in its source's directory is looked up from where the source's
// lookup ended: through a link that stays on the drive, that is the directory linked to.
TEST_F(HostDosNamesTest, ARenameBesideItsSourceLandsWhereTheSourceIs) {
  tree_.File("c/Apps/Setup.Tmp", "setup");
  tree_.File("c/Apps/Old.Txt", "old");
  ASSERT_EQ(symlink("Apps", tree_.Path("c/Inside").c_str()), 0);
  HostDos dos = Make();
  EXPECT_EQ(dos.Rename("C:\\INSIDE\\SETUP.TMP", "C:\\INSIDE\\SETUP.EXE"), kErrorNone);
  EXPECT_EQ(tree_.Read("c/Apps/SETUP.EXE"), "setup");
  // An old file found in another case is replaced under its own name.
  EXPECT_EQ(dos.Rename("C:\\INSIDE\\SETUP.EXE", "C:\\Inside\\OLD.TXT"), kErrorNone);
  EXPECT_EQ(tree_.Read("c/Apps/Old.Txt"), "setup");
  EXPECT_EQ(testing::Found(dos, "C:\\APPS\\*.*", kAttrArchive).size(), 1u);
  EXPECT_TRUE(std::filesystem::is_symlink(tree_.Path("c/Inside")));
}

TEST_F(HostDosNamesTest, ANameNotSpelledAsOnTheHostStillOpensAsLookedUp) {
  tree_.File("c/Apps/Data.Txt", "mixed case");
  tree_.File("c/Apps/data.txt", "lower case");
  tree_.File("c/Apps/Only.Txt", "only");
  tree_.File("outside/secret", "secret");
  ASSERT_EQ(symlink("Apps", tree_.Path("c/Inside").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("outside/secret").c_str(), tree_.Path("c/OUT.TXT").c_str()), 0);
  HostDos dos = Make();
  const struct {
    const char* name;
    int error;
    const char* contents;
  } kCases[] = {
      {"C:\\Apps\\Data.Txt", kErrorNone, "mixed case"},
      {"C:\\Apps\\data.txt", kErrorNone, "lower case"},
      {"C:\\APPS\\DATA.TXT", kErrorNone, "mixed case"},  // the first in byte order
      {"C:\\apps\\ONLY.TXT", kErrorNone, "only"},
      {"C:\\INSIDE\\ONLY.TXT", kErrorNone, "only"},
      {"C:\\Inside\\Only.Txt", kErrorNone, "only"},
      {"C:\\OUT.TXT", kErrorAccessDenied, ""},
      {"C:\\Apps", kErrorAccessDenied, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    for (OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
      Result<int> h = dos.Open(c.name, mode);
      EXPECT_EQ(h.error, c.error);
      if (!h.Ok()) continue;
      EXPECT_EQ(testing::ReadAll(dos, h.value), c.contents);
      EXPECT_EQ(dos.Close(h.value), kErrorNone);
    }
  }
  EXPECT_EQ(tree_.Read("outside/secret"), "secret");
}

}  // namespace
}  // namespace dos
