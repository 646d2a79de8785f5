// RunCommand over the in-memory DOS: which program runs with which parameters, the memory
// block around the run, the callback codes in their order, and every result.
#include "installer/services/launcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_dos.h"

namespace installer::services {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr const char* kComspec = "C:\\DOS\\COMMAND.COM";

// The fake's block of 9000h paragraphs with 60000h bytes free above the heap: 24575
// paragraphs are released, which leaves a block of 12289 while the child runs, and the
// shell report is (24575 - 240) div 64 = 380 kilobytes.
constexpr std::uint16_t kBlock = 0x9000;
constexpr std::uint32_t kHeapFree = 0x60000;
// In numbers: 60000h bytes are 24576 paragraphs of 16 bytes, one of them is held back, and 36864 -
// 24575 = 12289.
constexpr std::uint16_t kShrunk = 12289;

// Callbacks and the run, in the order they happen, as "P<code>:<value>" and "run".
class RunCommandTest : public ::testing::Test {
 protected:
  RunCommandTest() {
    dos_.AddDrive('A', dos::DriveKind::kFloppy1440K);
    dos_.AddDrive('C', dos::DriveKind::kFixed);
    dos_.env["COMSPEC"] = kComspec;
    dos_.block_paragraphs = kBlock;
    dos_.heap_free_bytes = kHeapFree;
    // Runs in place of the child and notes the memory figures at that moment, because RunCommand
    // has put them back by the time it returns. Its result is what the fake reports as the start
    // error.
    dos_.on_run = [this](const dos::RunRecord&) {
      events_.push_back("run");
      block_during_run_ = dos_.BlockParagraphs();
      heap_free_during_run_ = dos_.HeapFreeBytes();
      return start_error_;
    };
  }

  // The callback writes to the same list as the run hook, which is what makes the order of
  // callbacks and run visible.
  std::int16_t Run(std::string_view line, bool use_shell) {
    return RunCommand(dos_, line, use_shell, [this](std::uint8_t code, std::uint16_t value) {
      events_.push_back("P" + std::to_string(code) + ":" + std::to_string(value));
    });
  }

  dos::FakeDos dos_;
  int start_error_ = 0;
  std::vector<std::string> events_;
  std::uint16_t block_during_run_ = 0;
  std::uint32_t heap_free_during_run_ = 0;
};

TEST_F(RunCommandTest, ProgramParametersCallbacksAndResult) {
  // An empty line runs the interpreter without parameters whatever use_shell says, and it alone
  // brings code 1. Code 2 follows the run except when that interpreter did start, and code 3
  // closes the sequence. With use_shell the whole line goes after /C; without it the line is split
  // at the first space, which stays at the front of the parameters.
  const struct {
    const char* what;
    const char* line;
    bool use_shell;
    int start_error;
    const char* path;
    const char* params;
    std::vector<std::string> events;
  } kCases[] = {
      {"empty line: the interpreter for the user",
       "",
       false,
       0,
       kComspec,
       "",
       {"P0:0", "P1:380", "run", "P3:0"}},
      {"empty line with UseShell", "", true, 0, kComspec, "", {"P0:0", "P1:380", "run", "P3:0"}},
      {"empty line, the interpreter does not start",
       "",
       true,
       dos::kErrorNotEnoughMemory,
       kComspec,
       "",
       {"P0:0", "P1:380", "run", "P2:0", "P3:0"}},
      {"through the interpreter",
       "A:\\SETUP C APPS A",
       true,
       0,
       kComspec,
       "/C A:\\SETUP C APPS A",
       {"P0:0", "run", "P2:0", "P3:0"}},
      {"through an interpreter that does not start",
       "A:\\SETUP C APPS A",
       true,
       dos::kErrorFileNotFound,
       kComspec,
       "/C A:\\SETUP C APPS A",
       {"P0:0", "run", "P2:0", "P3:0"}},
      {"direct, two arguments",
       "A:\\SETUP.EXE C APPS",
       false,
       0,
       "A:\\SETUP.EXE",
       " C APPS",
       {"P0:0", "run", "P2:0", "P3:0"}},
      {"direct, no space",
       "A:\\SETUP.EXE",
       false,
       0,
       "A:\\SETUP.EXE",
       "",
       {"P0:0", "run", "P2:0", "P3:0"}},
      {"direct, the parameters keep their spaces",
       "SETUP.EXE  two  spaces ",
       false,
       0,
       "SETUP.EXE",
       "  two  spaces ",
       {"P0:0", "run", "P2:0", "P3:0"}},
      {"direct, missing program",
       "A:\\NONE.EXE C",
       false,
       dos::kErrorFileNotFound,
       "A:\\NONE.EXE",
       " C",
       {"P0:0", "run", "P2:0", "P3:0"}},
  };
  // One fixture serves all cases, so the records are emptied first. The block and heap figures
  // need no reset, since a successful restore leaves them as they were, which the last checks
  // confirm.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    dos_.runs.clear();
    dos_.resizes.clear();
    events_.clear();
    start_error_ = c.start_error;

    EXPECT_EQ(Run(c.line, c.use_shell), c.start_error);
    // An assertion, because the next lines index the first run and can't go on without it.
    ASSERT_EQ(dos_.runs.size(), 1u);
    EXPECT_EQ(dos_.runs[0].path, c.path);
    EXPECT_EQ(dos_.runs[0].params, c.params);
    EXPECT_THAT(events_, ElementsAreArray(c.events));
    // Released for the child, given back afterwards, whether or not it started.
    EXPECT_EQ(block_during_run_, kShrunk);
    // The heap end is lowered before the child starts, so the heap has no room in the memory that
    // was handed over.
    EXPECT_EQ(heap_free_during_run_, 0u);
    // The fake records a resize after accepting it, so this list proves one shrink followed by one
    // return to the full size.
    EXPECT_THAT(dos_.resizes, ElementsAre(kShrunk, kBlock));
    EXPECT_EQ(dos_.block_paragraphs, kBlock);
    EXPECT_EQ(dos_.heap_free_bytes, kHeapFree);
  }
}

// With no COMSPEC there is no interpreter path to hand over, but the parameters are built the same
// way, /C included, and the choice is left to the DOS layer.
TEST_F(RunCommandTest, WithoutComspecTheHostInterpreterRuns) {
  dos_.env.erase("COMSPEC");
  EXPECT_EQ(Run("A:\\SETUP C", true), 0);
  ASSERT_EQ(dos_.runs.size(), 1u);
  EXPECT_EQ(dos_.runs[0].path, "");
  EXPECT_EQ(dos_.runs[0].params, "/C A:\\SETUP C");
}

// The shrink comes before the first callback, so a refusal leaves no event at all, not even P0,
// and nothing has to be undone by the caller.
TEST_F(RunCommandTest, RefusedShrinkRunsNothing) {
  dos_.shrink_error = dos::kErrorNotEnoughMemory;
  EXPECT_EQ(Run("A:\\SETUP C APPS A", true), RunShrinkFailed);
  EXPECT_EQ(Run("", true), RunShrinkFailed);
  EXPECT_THAT(dos_.runs, IsEmpty());
  EXPECT_THAT(events_, IsEmpty());
  EXPECT_EQ(dos_.block_paragraphs, kBlock);
  EXPECT_EQ(dos_.heap_free_bytes, kHeapFree);
}

// Both lists end at the run: codes 2 and 3 are sent after the block has been restored, so a failed
// restore suppresses them.
TEST_F(RunCommandTest, RefusedRestoreLeavesTheBlockSmallAndTheHeapEndLowered) {
  const struct {
    const char* what;
    const char* line;
    std::vector<std::string> events;
  } kCases[] = {
      {"a command line", "A:\\SETUP C APPS A", {"P0:0", "run"}},
      {"the interpreter for the user", "", {"P0:0", "P1:380", "run"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The previous case leaves the block small and the heap figure at 0. Without this reset the
    // second case would have nothing to release and wouldn't report 380 kilobytes.
    dos_.block_paragraphs = kBlock;
    dos_.heap_free_bytes = kHeapFree;
    dos_.grow_error = dos::kErrorNotEnoughMemory;
    events_.clear();
    EXPECT_EQ(Run(c.line, true), RunRestoreFailed);
    EXPECT_THAT(events_, ElementsAreArray(c.events));
    EXPECT_EQ(dos_.block_paragraphs, kShrunk);
    EXPECT_EQ(dos_.heap_free_bytes, 0u);
  }
}

// The first run leaves 0 free heap bytes, so the second releases nothing and passes the low memory
// check. Its shrink and restore both ask for the present size of 12289, which gives the pair of
// equal entries.
TEST_F(RunCommandTest, AfterARefusedRestoreTheNextRunHasNothingToRelease) {
  dos_.grow_error = dos::kErrorNotEnoughMemory;
  EXPECT_EQ(Run("A:\\SETUP", true), RunRestoreFailed);
  dos_.grow_error = 0;
  dos_.resizes.clear();
  EXPECT_EQ(Run("A:\\SETUP", true), 0);
  EXPECT_EQ(dos_.runs.size(), 2u);
  EXPECT_THAT(dos_.resizes, ElementsAre(kShrunk, kShrunk));
}

// Released paragraphs are the free bytes divided by 16, less one. For 20016 bytes that is 1251 - 1
// = 1250, and for 20015 it is 1250 - 1 = 1249. From 1 to 1249 the run is refused, yet 0 is let
// through: a heap without spare memory doesn't stop a program from being tried.
TEST_F(RunCommandTest, FreeHeapAgainstMinFreeBytes) {
  const struct {
    const char* what;
    std::uint32_t free_bytes;
    std::int16_t result;
    std::uint16_t released;  // when it runs
  } kCases[] = {
      {"nothing free", 0, 0, 0},
      {"less than a paragraph", 15, 0, 0},
      {"one paragraph: nothing to release", 16, 0, 0},
      {"31 bytes: nothing to release", 31, 0, 0},
      {"32 bytes: one paragraph, too little", 32, RunLowMemory, 0},
      {"20015 bytes: 1249 paragraphs, too little", 20015, RunLowMemory, 0},
      {"20016 bytes: 1250 paragraphs, enough", 20016, 0, 1250},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    dos_.runs.clear();
    dos_.resizes.clear();
    events_.clear();
    dos_.heap_free_bytes = c.free_bytes;
    EXPECT_EQ(Run("A:\\SETUP", true), c.result);
    // The refusal is decided before the block is touched, hence no resize to take back.
    if (c.result == RunLowMemory) {
      EXPECT_THAT(dos_.runs, IsEmpty());
      EXPECT_THAT(events_, IsEmpty());
      EXPECT_THAT(dos_.resizes, IsEmpty());
    } else {
      EXPECT_EQ(dos_.runs.size(), 1u);
      // A run that releases nothing still makes both calls, so for 0 the list is the full block
      // size twice.
      EXPECT_THAT(dos_.resizes, ElementsAre(kBlock - c.released, kBlock));
    }
    // The exact byte count returns, including a remainder smaller than a paragraph such as the 15
    // bytes of the second case.
    EXPECT_EQ(dos_.heap_free_bytes, c.free_bytes);
  }
}

// A kilobyte is 64 paragraphs, and the division drops the rest: 1010 div 64 is 15, with 50
// paragraphs left over.
TEST_F(RunCommandTest, ShellReportCountsKilobytesAbove240Paragraphs) {
  dos_.heap_free_bytes = 20016;  // 1250 paragraphs released: (1250 - 240) div 64 = 15
  EXPECT_EQ(Run("", false), 0);
  EXPECT_THAT(events_, ElementsAre("P0:0", "P1:15", "run", "P3:0"));
}

TEST_F(RunCommandTest, LongLinesAreCut) {
  // The line has 213 characters, and 216 with the /C and its space in front, well over the limit.
  const std::string words = "A:\\SETUP.EXE " + std::string(200, 'x');
  EXPECT_EQ(Run(words, true), 0);
  // The parameters are kept to 127 characters, of which DOS takes 126.
  EXPECT_EQ(dos_.runs.back().params, ("/C " + words).substr(0, 126));

  const std::string long_path = std::string(150, 'P') + " arg";
  // The path is cut to 79 characters, but the parameters are taken from behind the space in the
  // full line, so the cut doesn't lose or shift them.
  EXPECT_EQ(Run(long_path, false), 0);
  EXPECT_EQ(dos_.runs.back().path, std::string(79, 'P'));
  EXPECT_EQ(dos_.runs.back().params, " arg");
}

// Called directly and not through Run, whose recording callback would hide whether NoProgress fits
// the parameter.
TEST_F(RunCommandTest, NoProgressIsAnAcceptableCallback) {
  EXPECT_EQ(RunCommand(dos_, "A:\\SETUP C APPS A", true, NoProgress), 0);
  ASSERT_EQ(dos_.runs.size(), 1u);
  EXPECT_EQ(dos_.runs[0].params, "/C A:\\SETUP C APPS A");
}

}  // namespace
}  // namespace installer::services
