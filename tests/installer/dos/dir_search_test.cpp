/*
 * Checks how a DOS file search picks its entries, first rule by rule and then on a real directory.
 * Three tables cover name patterns, the match between an entry's attributes and those asked for,
 * and the text form of a stored attribute byte. The HostSearchTest fixture then searches a
 * temporary tree, where the rules act together. A test there makes and tags its files first,
 * because Search opens and lists the directory anew at each call.
 */
#include "installer/dos/dir_search.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/dos/beneath.h"
#include "installer/dos/paths.h"
#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using ::testing::ElementsAre;

TEST(DosPatternTest, WildcardsFollowDosRules) {
  const struct {
    const char* name;
    const char* pattern;
    bool matches;
  } kCases[] = {
      {"INSTALL.DAT", "*.*", true},
      {"README", "*.*", true},
      {".profile", "*.*", true},
      {"a.b.c", "*.*", true},
      {"install.dat", "INSTALL.DAT", true},
      {"INSTALL.DAT", "INSTALL.DA", false},
      {"INSTALL.DAT", "INSTALL", false},
      {"README", "*", true},
      {"README.TXT", "*", false},
      {"README.TXT", "*.TXT", true},
      {"README.TX", "*.TXT", false},
      {"README.TXT", "R*.T*", true},
      {"README.TXT", "R*ZZZ.TXT", true},  // what follows '*' in a part is ignored
      {"AB.C", "A?.C", true},
      {"A.C", "A?.C", true},  // '?' also matches the end of its part
      {"ABC.C", "A?.C", false},
      {"A.C", "???.???", true},
      {"A", "???.???", true},
      {"AB", "A", false},
      {"LONGFILENAME.TEXT", "LONG*.TEX?", true},
      {"LONGFILENAME.TEXT", "LONGFILE.TEX", false},
      {"APPS", "APPS", true},
      {"apps", "APPS", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.name) + " ~ " + c.pattern);
    EXPECT_EQ(MatchesDosPattern(c.name, c.pattern), c.matches);
  }
}

// Hidden, system and directory bits on an entry must also be in the search, so system with hidden
// fails a search for hidden alone. Read-only and archive bits never keep an entry out, and a
// volume label is not selected even by 0xFF.
TEST(DosPatternTest, AttributeSelection) {
  const struct {
    std::uint8_t entry;
    std::uint8_t search;
    bool selected;
  } kCases[] = {
      {kAttrArchive, kAttrArchive, true},
      {0, kAttrArchive, true},
      {kAttrReadOnly | kAttrArchive, kAttrArchive, true},
      {kAttrReadOnly, 0, true},
      {kAttrHidden | kAttrArchive, kAttrArchive, false},
      {kAttrSystem, kAttrArchive, false},
      {kAttrHidden, kAttrHidden, true},
      {kAttrSystem | kAttrHidden, kAttrHidden, false},
      {kAttrDirectory, kAttrArchive, false},
      {kAttrDirectory, kAttrDirectory, true},
      {kAttrArchive, kAttrDirectory, true},
      {kAttrDirectory | kAttrHidden, kAttrDirectory, false},
      {kAttrVolumeLabel, 0xFF, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.entry) + " with " + std::to_string(c.search));
    EXPECT_EQ(AttributesSelected(c.entry, c.search), c.selected);
  }
}

// A value is "0x" and hex digits, with one closing NUL allowed. The two views with a length are
// built that way because a plain C string would end at its first NUL.
TEST(DosPatternTest, DosAttribValues) {
  const struct {
    std::string_view value;
    std::optional<std::uint8_t> attr;
  } kCases[] = {
      {"0x21", 0x21},
      {"0X1", 0x01},
      {std::string_view("0x22\0", 5), 0x22},
      {"0x0", 0x00},
      {"0xff", 0xFF},
      {"21", std::nullopt},
      {"0x", std::nullopt},
      {"0xZZ", std::nullopt},
      {"", std::nullopt},
      {std::string_view("\x03\x00\x04", 3), std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.value));
    EXPECT_EQ(ParseDosAttrib(c.value), c.attr);
  }
}

class HostSearchTest : public ::testing::Test {
 protected:
  // The descriptor closes on return, so the entries are handed back by value. The error is checked
  // with EXPECT because ASSERT cannot be used in a function that returns a value.
  std::vector<DirEntry> Search(std::string_view pattern, std::uint8_t attr) {
    std::string real = RealRoot(tree_.Dir("root"));
    UniqueFd dir(open(real.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    Result<std::vector<DirEntry>> found = SearchHostDirectory(dir.Get(), real, pattern, attr, real);
    EXPECT_EQ(found.error, kErrorNone);
    return found.value;
  }
  // Keeps the order of the search, which the ElementsAre checks below depend on.
  std::vector<std::string> Names(std::string_view pattern, std::uint8_t attr) {
    std::vector<std::string> names;
    for (const DirEntry& e : Search(pattern, attr)) names.push_back(e.name);
    return names;
  }
  // Asks for all attributes but the volume label, so hidden, system and directory entries are
  // found too. The exact comparison is needed because a pattern also matches names that differ in
  // case.
  std::uint8_t AttrOf(std::string_view name) {
    for (const DirEntry& e : Search(name, 0xFF & ~kAttrVolumeLabel)) {
      if (e.name == name) return e.attr;
    }
    ADD_FAILURE() << name << " not found";
    return 0;
  }

  testing::TempTree tree_;
};

TEST_F(HostSearchTest, AttributesFromTheHostRulesAndFromDosAttrib) {
  tree_.File("root/plain.txt", "abc");
  tree_.File("root/.hidden", "");
  tree_.File("root/locked.txt", "", 0444);
  tree_.Dir("root/sub");
  tree_.File("root/tagged.txt", "");
  tree_.DosAttrib("root/tagged.txt", "0x20");  // the stored byte wins over the mode
  chmod(tree_.Path("root/tagged.txt").c_str(), 0444);
  tree_.File("root/system.sys", "");
  // 0x27 is archive 0x20, system 0x04, hidden 0x02 and read-only 0x01 together.
  tree_.DosAttrib("root/system.sys", "0x27");
  tree_.File("root/garbled", "");
  tree_.DosAttrib("root/garbled", "junk");  // not a value: the host rules apply
  EXPECT_EQ(AttrOf("plain.txt"), kAttrArchive);
  EXPECT_EQ(AttrOf(".hidden"), kAttrArchive | kAttrHidden);
  EXPECT_EQ(AttrOf("locked.txt"), kAttrArchive | kAttrReadOnly);
  EXPECT_EQ(AttrOf("sub"), kAttrDirectory);
  EXPECT_EQ(AttrOf("tagged.txt"), kAttrArchive);
  EXPECT_EQ(AttrOf("system.sys"), kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem);
  EXPECT_EQ(AttrOf("garbled"), kAttrArchive);
  // at() throws when nothing was found, where an index would read past the end.
  EXPECT_EQ(Search("plain.txt", kAttrArchive).at(0).size, 3u);
}

TEST_F(HostSearchTest, FindsOrdinaryFilesInNameOrderAndHonoursTheAttribute) {
  tree_.File("root/b.txt");
  tree_.File("root/A.TXT");
  tree_.File("root/c", "", 0444);
  tree_.File("root/.dot");
  tree_.File("root/hid.txt");
  tree_.DosAttrib("root/hid.txt", "0x22");
  tree_.Dir("root/dir");
  tree_.File("root/back\\slash");
  // A fifo is neither a file nor a directory, so it is missing from all the lists below.
  ASSERT_EQ(mkfifo(tree_.Path("root/fifo").c_str(), 0644), 0);
  tree_.File("elsewhere");
  // This link leads out of the searched root and is not listed, while inlink, which stays inside,
  // is listed like a file.
  ASSERT_EQ(symlink(tree_.Path("elsewhere").c_str(), tree_.Path("root/link").c_str()), 0);
  ASSERT_EQ(symlink("b.txt", tree_.Path("root/inlink").c_str()), 0);

  // A name with a '\\' is found, for the caller to report: no DOS path can name it.
  EXPECT_THAT(Names("*.*", kAttrArchive),
              ElementsAre("A.TXT", "b.txt", "back\\slash", "c", "inlink"));
  // Asking for directories adds them to the ordinary files and does not leave the files out. Names
  // sort without regard to case, so dir comes between c and inlink.
  EXPECT_THAT(Names("*.*", kAttrDirectory),
              ElementsAre("A.TXT", "b.txt", "back\\slash", "c", "dir", "inlink"));
  EXPECT_THAT(Names("*.*", kAttrHidden),
              ElementsAre(".dot", "A.TXT", "b.txt", "back\\slash", "c", "hid.txt", "inlink"));
  EXPECT_THAT(Names("*.TXT", kAttrArchive), ElementsAre("A.TXT", "b.txt"));
  EXPECT_THAT(Names("DIR", kAttrArchive), ElementsAre());
  EXPECT_THAT(Names("DIR", kAttrDirectory), ElementsAre("dir"));
}

}  // namespace
}  // namespace dos
