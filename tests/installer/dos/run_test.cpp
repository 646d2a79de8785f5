/*
 * Checks how a DOS command line becomes a host process. The interpreter tests run a shell script
 * that writes its arguments and one environment variable to a file beside itself, which shows what
 * reached the child. The resolver callback records each name it is asked for, and what the
 * interpreter itself says is captured through a temporary stream.
 */
#include "installer/dos/run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "installer/dos/dos.h"
#include "tests/installer/dos/temp_tree.h"

namespace dos {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

TEST(RunTest, TheCommandTailSplitsAtSpacesAndTabs) {
  const struct {
    const char* tail;
    std::vector<std::string> words;
  } kCases[] = {
      {"", {}},
      {"   ", {}},
      {" C APPS A", {"C", "APPS", "A"}},
      {"/C  A:\\SETUP\tC", {"/C", "A:\\SETUP", "C"}},
      {"one", {"one"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.tail);
    EXPECT_THAT(SplitCommandTail(c.tail), ElementsAreArray(c.words));
  }
}

class InterpreterTest : public ::testing::Test {
 protected:
  // $0 is the script's own path, so its output lands in prog.out; mode 0755 makes it executable.
  InterpreterTest() { tree_.File("prog", "#!/bin/sh\necho \"$*|$MARK\" > \"$0.out\"\n", 0755); }
  int Run(std::string_view params) {
    std::FILE* out = std::tmpfile();
    int result = RunInterpreter(
        params,
        [this](std::string_view dos_path) -> std::optional<std::string> {
          resolved_.emplace_back(dos_path);
          // Any spelling other than A:\PROG acts as a program that does not exist.
          if (dos_path != "A:\\PROG") return std::nullopt;
          return tree_.Path("prog");
        },
        {"MARK=set", "PATH=/usr/bin:/bin"}, out);
    // Writing left the position at the end, so reading without this would find nothing.
    std::rewind(out);
    said_.clear();
    for (int c; (c = std::fgetc(out)) != EOF;) said_ += static_cast<char>(c);
    std::fclose(out);
    return result;
  }
  testing::TempTree tree_;
  std::vector<std::string> resolved_;
  std::string said_;
};

TEST_F(InterpreterTest, SlashCRunsTheFirstWordWithTheOthersAsArguments) {
  EXPECT_EQ(Run("/C A:\\PROG C APPS A"), 0);
  EXPECT_THAT(resolved_, ElementsAre("A:\\PROG"));
  EXPECT_EQ(tree_.Read("prog.out"), "C APPS A|set\n");
  EXPECT_EQ(said_, "");
}

TEST_F(InterpreterTest, AMissingProgramIsABadCommandAndStillZero) {
  EXPECT_EQ(Run("/c A:\\NONE C APPS A"), 0);
  EXPECT_EQ(said_, std::string(kBadCommand) + "\n");
  EXPECT_FALSE(tree_.Exists("prog.out"));
}

TEST_F(InterpreterTest, SlashCAloneRunsNothing) {
  EXPECT_EQ(Run("/C"), 0);
  EXPECT_TRUE(resolved_.empty());
  EXPECT_EQ(said_, "");
}

TEST(RunHostProgramTest, StartErrorsAreDosErrors) {
  testing::TempTree tree;
  tree.File("plain", "data", 0644);
  tree.File("junk", "\x7f\x01 junk", 0755);
  tree.File("ok", "#!/bin/sh\nexit 7\n", 0755);
  EXPECT_EQ(RunHostProgram({tree.Path("missing")}, {}), kErrorFileNotFound);
  EXPECT_EQ(RunHostProgram({tree.Path("plain")}, {}), kErrorAccessDenied);
  // Its mode allows execution but its contents are no loadable format, hence bad format and not
  // access denied.
  EXPECT_EQ(RunHostProgram({tree.Path("junk")}, {}), kErrorBadFormat);
  // The script exits with 7 and the result is still kErrorNone: it tells whether the program
  // started, not how it ended.
  EXPECT_EQ(RunHostProgram({tree.Path("ok")}, {}), kErrorNone);
  EXPECT_EQ(RunHostProgram({}, {}), kErrorFileNotFound);
}

}  // namespace
}  // namespace dos
