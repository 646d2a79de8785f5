/*
 * Checks the two steps that turn a DOS path into a host path. ParseDosPath reduces the text to a
 * drive number and a list of components with the dots already applied; ResolveBelowRoot then
 * matches those components against a directory tree under a root. The ResolveTest cases work on a
 * temporary tree, mostly through one helper that runs both steps, and two of them keep a
 * HostNameCache across calls while the tree changes.
 */
#include "installer/dos/paths.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using ::testing::ElementsAreArray;

// Drive 3 alone has a current directory below its root, so D:.. has nothing to drop and gives no
// components.
std::string CurrentDirs(int drive) { return drive == 3 ? "APPS\\DATA" : ""; }

TEST(DosPathTest, ReducesToDriveAndComponents) {
  const struct {
    const char* path;
    int drive;
    std::vector<std::string> components;
  } kCases[] = {
      {"A:\\INSTALL.DAT", 1, {"INSTALL.DAT"}},
      {"a:\\install.dat", 1, {"install.dat"}},
      {"C:\\", 3, {}},
      {"C:", 3, {"APPS", "DATA"}},
      {"C:X.TXT", 3, {"APPS", "DATA", "X.TXT"}},
      {"X.TXT", 3, {"APPS", "DATA", "X.TXT"}},
      {"\\X.TXT", 3, {"X.TXT"}},
      {"..\\X.TXT", 3, {"APPS", "X.TXT"}},
      {"..\\..\\..\\..\\X.TXT", 3, {"X.TXT"}},
      {"C:\\..\\..\\ETC\\PASSWD", 3, {"ETC", "PASSWD"}},
      {"C:\\APPS\\..\\..\\X", 3, {"X"}},
      {"C:/APPS/./SUB/", 3, {"APPS", "SUB"}},
      {"C:\\\\APPS\\\\\\SUB", 3, {"APPS", "SUB"}},
      {"D:\\A\\B\\..\\C", 4, {"A", "C"}},
      {"D:..", 4, {}},
      {"Z:\\...", 26, {"..."}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    // The default drive is 3, so X.TXT picks up C and its directory APPS\DATA. ..\X.TXT drops DATA
    // and leaves APPS, X.TXT; of four .. the first two drop both names and the rest have no
    // effect.
    Result<DosPath> parsed = ParseDosPath(c.path, 3, CurrentDirs);
    ASSERT_TRUE(parsed.Ok());
    EXPECT_EQ(parsed.value.drive, c.drive);
    EXPECT_THAT(parsed.value.components, ElementsAreArray(c.components));
  }
}

TEST(DosPathTest, RefusesABadDriveAndNulBytes) {
  EXPECT_EQ(ParseDosPath("1:\\X", 3, CurrentDirs).error, kErrorInvalidDrive);
  EXPECT_EQ(ParseDosPath("::X", 3, CurrentDirs).error, kErrorInvalidDrive);
  // The length is given because a string_view made from the bare literal would end at the NUL and
  // hold only C:\A. The 6 counts C, the colon, the backslash, A, NUL and B.
  EXPECT_EQ(ParseDosPath(std::string_view("C:\\A\0B", 6), 3, CurrentDirs).error,
            kErrorPathNotFound);
}

TEST(DosPathTest, NamesCompareWithoutCaseOfAsciiLettersOnly) {
  EXPECT_TRUE(SameNameIgnoringCase("Install.Dat", "INSTALL.DAT"));
  EXPECT_FALSE(SameNameIgnoringCase("INSTALL.DAT", "INSTALL.DA"));
  // In Latin-1 these bytes are the small and capital e acute; folding covers ASCII letters only,
  // so they stay different names.
  EXPECT_FALSE(SameNameIgnoringCase("\xe9", "\xc9"));
  EXPECT_EQ(UpperAscii("a1\xe9z"), "A1\xe9Z");
}

class ResolveTest : public ::testing::Test {
 protected:
  // The current directory is empty here, so a relative name such as readme is looked up directly
  // in root_. The parsed drive is not used.
  Result<HostPath> Resolve(std::string_view dos_path, HostNameCache* cache = nullptr) {
    Result<DosPath> parsed = ParseDosPath(dos_path, 3, [](int) { return std::string(); });
    EXPECT_TRUE(parsed.Ok());
    return ResolveBelowRoot(root_, parsed.value.components, cache);
  }
  std::string Real(std::string_view relative) { return RealRoot(tree_.Path(relative)); }

  testing::TempTree tree_;
  // Initialized from tree_, so it must stay declared after it.
  std::string root_ = tree_.Dir("root");
};

TEST_F(ResolveTest, MatchesEachComponentWithoutCase) {
  tree_.File("root/Apps/Data/File.TXT", "x");
  Result<HostPath> r = Resolve("C:\\APPS\\data\\file.txt");
  ASSERT_TRUE(r.Ok());
  EXPECT_TRUE(r.value.exists);
  EXPECT_EQ(r.value.path, Real("root") + "/Apps/Data/File.TXT");
}

TEST_F(ResolveTest, AMissingLastNameKeepsItsSpelling) {
  tree_.Dir("root/Apps");
  Result<HostPath> r = Resolve("C:\\APPS\\New.Txt");
  ASSERT_TRUE(r.Ok());
  EXPECT_FALSE(r.value.exists);
  EXPECT_EQ(r.value.path, Real("root") + "/Apps/New.Txt");
}

TEST_F(ResolveTest, TheRootItselfAndDotDotClampedAtIt) {
  tree_.File("outside.txt", "secret");
  Result<HostPath> r = Resolve("C:\\..\\..");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.value.path, Real("root"));
  // outside.txt lies beside root, where an unclamped .. would lead; the name is looked up inside
  // root instead and is missing there.
  r = Resolve("C:\\..\\OUTSIDE.TXT");
  ASSERT_TRUE(r.Ok());
  EXPECT_FALSE(r.value.exists);
  EXPECT_EQ(r.value.path, Real("root") + "/OUTSIDE.TXT");
}

TEST_F(ResolveTest, AnExactNameWinsThenTheFirstInByteOrder) {
  tree_.File("root/readme", "lower");
  tree_.File("root/README", "upper");
  EXPECT_EQ(Resolve("readme").value.path, Real("root") + "/readme");
  EXPECT_EQ(Resolve("README").value.path, Real("root") + "/README");
  // Neither name matches exactly, so byte order decides: R (0x52) sorts before r (0x72), which
  // puts README ahead of readme.
  EXPECT_EQ(Resolve("ReadMe").value.path, Real("root") + "/README");
}

TEST_F(ResolveTest, MissingOrPlainFileParentsAreNotFound) {
  tree_.File("root/file", "x");
  EXPECT_EQ(Resolve("C:\\NONE\\X").error, kErrorPathNotFound);
  EXPECT_EQ(Resolve("C:\\FILE\\X").error, kErrorPathNotFound);
}

TEST_F(ResolveTest, AHostNameWithABackslashCannotBeNamed) {
  tree_.File("root/a\\b", "x");
  EXPECT_EQ(Resolve("C:\\A\\B").error, kErrorPathNotFound);
  const std::string name = "a\\b";
  // Passing the component directly goes round the parser, which would have split it at the
  // backslash, so the resolver has to refuse it itself.
  EXPECT_FALSE(ResolveBelowRoot(root_, std::span(&name, 1)).Ok());
}

TEST_F(ResolveTest, LinksAreFollowedOnlyBelowTheRoot) {
  tree_.File("root/real/inner.txt", "in");
  tree_.File("secret/passwd", "out");
  ASSERT_EQ(symlink("real", tree_.Path("root/inside").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("secret").c_str(), tree_.Path("root/out").c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("secret/passwd").c_str(), tree_.Path("root/pw").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", tree_.Path("root/dangling").c_str()), 0);

  Result<HostPath> r = Resolve("C:\\INSIDE\\INNER.TXT");
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.value.path, Real("root") + "/real/inner.txt");
  // A link leading out of the root gives path not found as a parent but access denied as the last
  // name. A dangling last name is denied too, not reported as a missing file.
  EXPECT_EQ(Resolve("C:\\OUT\\PASSWD").error, kErrorPathNotFound);
  EXPECT_EQ(Resolve("C:\\OUT").error, kErrorAccessDenied);
  EXPECT_EQ(Resolve("C:\\PW").error, kErrorAccessDenied);
  EXPECT_EQ(Resolve("C:\\DANGLING").error, kErrorAccessDenied);
}

TEST_F(ResolveTest, CachedNamesFollowChangesMadeByOthers) {
  HostNameCache cache;
  tree_.File("root/sub/Data.Txt", "first");
  EXPECT_EQ(Resolve("C:\\SUB\\DATA.TXT", &cache).value.path, Real("root/sub") + "/Data.Txt");
  // This miss goes through the cache, so the later lookup of LATE.TXT must notice the new file and
  // not repeat the miss.
  EXPECT_FALSE(Resolve("C:\\SUB\\LATE.TXT", &cache).value.exists);

  // Made and removed behind the cache's back: the directory's times say so.
  tree_.File("root/sub/Late.Txt", "late");
  std::filesystem::remove(tree_.Path("root/sub/Data.Txt"));
  tree_.File("root/sub/data.TXT", "second");
  Result<HostPath> late = Resolve("C:\\SUB\\LATE.TXT", &cache);
  EXPECT_TRUE(late.value.exists);
  EXPECT_EQ(late.value.path, Real("root/sub") + "/Late.Txt");
  EXPECT_EQ(Resolve("C:\\SUB\\DATA.TXT", &cache).value.path, Real("root/sub") + "/data.TXT");
}

TEST_F(ResolveTest, CachedNamesTakeWhatThisProgramMade) {
  HostNameCache cache;
  const std::string sub = tree_.Dir("root/sub");
  EXPECT_FALSE(Resolve("C:\\SUB\\NEW.TXT", &cache).value.exists);
  tree_.File("root/sub/New.Txt", "made here");
  cache.Added(Real("root/sub"), "New.Txt");
  EXPECT_EQ(cache.FindIgnoringCase(Real("root/sub"), "NEW.TXT"), "New.Txt");
  Result<HostPath> made = Resolve("C:\\SUB\\new.txt", &cache);
  EXPECT_TRUE(made.value.exists);
  EXPECT_EQ(made.value.path, Real("root/sub") + "/New.Txt");
}

TEST_F(ResolveTest, AMissingRootIsADriveWithNoDisk) {
  const std::string name = "X";
  // A missing root gives drive not ready, unlike a missing directory below an existing root, which
  // gives path not found.
  EXPECT_EQ(ResolveBelowRoot(tree_.Path("nodisk"), std::span(&name, 1)).error, kErrorDriveNotReady);
}

TEST(IsBelowRootTest, ComparesWholeComponents) {
  EXPECT_TRUE(IsBelowRoot("/a/b", "/a/b"));
  EXPECT_TRUE(IsBelowRoot("/a/b/c", "/a/b"));
  // /a/bc begins with the text /a/b, but its second component is bc, so a plain prefix test would
  // wrongly accept it.
  EXPECT_FALSE(IsBelowRoot("/a/bc", "/a/b"));
  EXPECT_FALSE(IsBelowRoot("/a", "/a/b"));
  EXPECT_TRUE(IsBelowRoot("/etc", "/"));
}

}  // namespace
}  // namespace dos
