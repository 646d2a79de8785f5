// Runs the built ferrow-admin for what only the program shows: exit codes, where the texts go.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "tests/support/scratch_dir.h"

namespace {

using testing::HasSubstr;
using testing::IsEmpty;

struct Result {
  // Stays -1 unless the shell exits normally, so a test that expects 0, 1 or 2 fails when the
  // command could not be run.
  int code = -1;
  std::string out, err;
};

class AdminProgramTest : public testing::Test {
 protected:
  // `args` is shell text: every test quotes what it passes.
  Result Run(const std::string& args) {
    return RunRaw("--data-dir '" + dir_.string() + "' " + args);
  }
  // Leaves --data-dir to the caller, which lets a test put it after the command. The shell sends
  // both streams to files in the data directory; the next run overwrites them, so their text is
  // copied into the Result here.
  Result RunRaw(const std::string& args) {
    const auto out = dir_ / "out", err = dir_ / "err";
    const std::string command = std::string(FERROW_ADMIN_BIN) + " " + args + " >'" + out.string() +
                                "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    Result r;
    // std::system returns a wait status, not an exit code. WEXITSTATUS has meaning only when
    // WIFEXITED holds; a failed std::system returns -1 and gives -1 here too.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ferrow::ReadText(out);
    r.err = ferrow::ReadText(err);
    return r;
  }

  ferrow::ScratchDir scratch_{"admin-cli"};
  // Must stay below scratch_, because members are initialised in the order of their declaration
  // and this one reads scratch_.path().
  const std::filesystem::path dir_ = scratch_.path();
};

TEST_F(AdminProgramTest, HelpOnTheProgramAndEveryCommand) {
  const Result top = Run("--help");
  EXPECT_EQ(top.code, 0);
  EXPECT_THAT(top.out, HasSubstr("report"));
  EXPECT_THAT(top.err, IsEmpty());
  for (const char* command : {"init", "zones", "zone", "add", "edit", "remove", "compact", "repair",
                              "list", "show", "clock-out", "clear", "report", "check", "demo"}) {
    SCOPED_TRACE(command);
    const Result r = Run(std::string(command) + " --help");
    EXPECT_EQ(r.code, 0);
    EXPECT_THAT(r.out, HasSubstr(std::string("ferrow-admin ") + command));
    EXPECT_THAT(r.err, IsEmpty());
  }
}

TEST_F(AdminProgramTest, BadUsageIsExitCode2OnStandardError) {
  const struct {
    const char* args;
    const char* error;
  } kCases[] = {
      {"", "A subcommand is required"},
      {"frobnicate", "not expected: frobnicate"},
      {"add 12 --first A --last B", "--zones is required"},
      {"add 12 --first A --last B --zones 1 --bogus", "--bogus"},
      {"zone 11 Office", "zones are 1 to 10"},
      {"report --from 13-01 --to 01-05", "--from \"13-01\""},
      {"clock-out 12 --at 25:00", "--at \"25:00\""},
      // What a person types holds no control character (the shell's printf makes them).
      {"add 12 --first \"$(printf 'A\\033[2J')\" --last B --zones 1", "--first: U+001B cannot"},
      {"add 12 --first A --last \"$(printf 'B\\tC')\" --zones 1", "--last: U+0009 cannot"},
      {"add 12 --first A --last B --zones 1 --reason \"$(printf 'typo\\001')\"",
       "the reason: the text holds the control character U+0001"},
      {"zone 1 \"$(printf 'Dock\\177')\"", "zone name: U+007F cannot"},
      {"add \"$(printf '1\\0022')\" --first A --last B --zones 1", "employee number: U+0002"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args);
    const Result r = Run(c.args);
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr(c.error));
    EXPECT_THAT(r.out, IsEmpty());
  }
}

TEST_F(AdminProgramTest, FailuresAreExitCode1NamingTheFile) {
  const Result missing = Run("list");
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.err, HasSubstr(dir_.string() + "/employee.dat: cannot open"));
  // The first init succeeds because neither data file exists yet; the second one meets the files
  // it made.
  ASSERT_EQ(Run("init").code, 0);
  const Result again = Run("init");
  EXPECT_EQ(again.code, 1);
  EXPECT_THAT(again.err, HasSubstr("exists already"));
  const Result unknown = Run("show 99");
  EXPECT_EQ(unknown.code, 1);
  EXPECT_THAT(unknown.err, HasSubstr("no employee has the number 99"));
}

TEST_F(AdminProgramTest, OutputThatCannotBeWrittenIsAFailure) {
  // Gives report and list real data. Without it they would also exit with 1, but for a missing
  // file and not for the failed write.
  ASSERT_EQ(Run("demo --force").code, 0);
  const auto err = dir_ / "err";
  for (const char* command : {"report --from 01-01 --to 12-31 --csv", "list", "--help"}) {
    SCOPED_TRACE(command);
    // A payroll export to a full disk must not look like a finished one.
    const std::string line = std::string(FERROW_ADMIN_BIN) + " --data-dir '" + dir_.string() +
                             "' " + command + " >/dev/full 2>'" + err.string() + "'";
    // /dev/full can be opened but fails writes with "no space left". Small outputs may sit in a
    // buffer until the end, so even --help has to notice a failed flush. RunRaw is no use here,
    // since it sends standard output to a file.
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_THAT(ferrow::ReadText(err), HasSubstr("cannot write to standard output"));
  }
}

TEST_F(AdminProgramTest, TheDemoScriptsCommandsWork) {
  const Result demo = Run("demo --force");
  ASSERT_EQ(demo.code, 0) << demo.err;
  const Result list = Run("list");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_THAT(list.out, HasSubstr("101"));
  EXPECT_THAT(list.err, IsEmpty());
  // --data-dir may also follow the command.
  const Result after = RunRaw("list --data-dir '" + dir_.string() + "'");
  EXPECT_EQ(after.code, 0) << after.err;
  EXPECT_EQ(after.out, list.out);
}

}  // namespace
