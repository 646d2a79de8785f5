// The console front-end on real data files in a private directory: the exact lines it writes
// for each kind of punch, the chooser's answers, and the pauses.
#include "ferrow/console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ferrow/data/record_layout.h"
#include "ferrow/station/punch.h"
#include "tests/support/record_builder.h"
#include "tests/support/simulated_clock.h"
#include "tests/support/simulated_waiter.h"
#include "tests/support/zone_names.h"

namespace ferrow {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteZoneFile(dir_ / "tcinit.dat");
    // 101: zone 3 only. 102: zones 2 and 5 (and 7 with flag 2). Names in code page 437.
    WriteEmployeeFile(dir_ / "employee.dat",
                      {RecordBuilder().Number("101").Name("Ann", "One").Zones({3}).Build(),
                       RecordBuilder()
                           .Number("102")
                           .Name("Jos\x82", "Two")
                           .Flags({0, 1, 0, 0, 1, 0, 2, 0, 0, 0})
                           .Build()});
  }
  void TearDown() override {
    for (int fd : fds_) ::close(fd);
    fds_.clear();
  }

  Record RecordOf(std::size_t k) const { return RecordInFile(dir_ / "employee.dat", k); }

  // A descriptor reading `input` from a file (closed with the test's directory).
  int InputFd(const std::string& input) {
    const auto path = dir_ / ("input" + std::to_string(inputs_++));
    std::ofstream(path, std::ios::binary) << input;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    fds_.push_back(fd);
    return fd;
  }

  // Runs the console on `input` and returns what it wrote.
  std::string Run(const std::string& input, StationOptions station = {}) {
    std::ostringstream out;
    EXPECT_EQ(RunConsole(InputFd(input), out, clock_, waiter_, dir_, {false, station}), 0);
    return out.str();
  }

  ScratchDir scratch_{"ferrow-console"};
  const std::filesystem::path dir_ = scratch_.path();
  SimulatedClock clock_{MakeReading(2026, 3, 10, 7, 30)};
  waiting::SimulatedWaiter waiter_;
  std::vector<int> fds_;
  int inputs_ = 0;
};

constexpr char kIdle[] = "1: Waiting for Input\n2: \n3: \n";
constexpr char kChooser102[] =
    "Jos\xc3\xa9 Two\n"
    "  1) N/A\n  2) Shipping\n  3) N/A\n  4) N/A\n  5) Packing\n"
    "  6) N/A\n  7) Cleaning\n  8) N/A\n  9) N/A\n 10) N/A\n";

TEST_F(ConsoleTest, OnePermittedZoneClocksInAtOnce) {
  EXPECT_EQ(Run("101\n"), std::string("1: Waiting for Input\n"
                                      "1: Searching...\n"
                                      "1: Ann One\n"
                                      "2: Clocking IN\n"
                                      "2: Clocking IN - Zone #3\n"
                                      "3: Time: 7:50\n") +
                              kIdle);
  const Record r = RecordOf(0);
  EXPECT_EQ(r[rec::kStatus.offset], 1);
  EXPECT_EQ(r[rec::kZone.offset], 3);
}

constexpr char kNobodyFound[] =
    "1: Searching...\n1: Name not found. Try again\n2: or see your supervisor.\n";

TEST_F(ConsoleTest, ChooserAnswers) {
  // Any answer that is not a zone to choose cancels; unless it is empty, it is then looked up
  // as the next employee's number.
  const std::string ann_clocks_in =
      "1: Searching...\n1: Ann One\n2: Clocking IN\n2: Clocking IN - Zone #3\n3: Time: 7:50\n" +
      std::string(kIdle);
  const std::string nobody = kNobodyFound + std::string(kIdle);
  const struct {
    const char* answer;
    int zone;  // stored, 0 for a cancel
    std::string then;
  } kCases[] = {
      {"5\n", 5, ""},
      {" 7 \r\n", 7, ""},  // flag 2: choosable in the chooser; blanks, CR
      {"\n", 0, ""},
      {" \t\n", 0, ""},  // empty, blank: only a cancel
      {"1\n", 0, nobody},
      {"11\n", 0, nobody},  // N/A; out of range
      {"x\n", 0, nobody},
      {"", 0, ""},                  // not a number; end of input
      {"101\n", 0, ann_clocks_in},  // a badge scanned while the chooser waits
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.answer);
    SetUp();
    const std::string head =
        "1: Waiting for Input\n1: Searching...\n1: Jos\xc3\xa9 Two\n"
        "2: Clocking IN\n" +
        std::string(kChooser102);
    const std::string tail =
        c.zone ? "2: Clocking IN - Zone #" + std::to_string(c.zone) + "\n3: Time: 7:50\n"
               : std::string("2: Clock-in cancelled\n");
    EXPECT_EQ(Run(std::string("102\n") + c.answer), head + tail + kIdle + c.then);
    const Record r = RecordOf(1);
    EXPECT_EQ(r[rec::kStatus.offset], c.zone ? 1 : 0);
    EXPECT_EQ(r[rec::kZone.offset], c.zone);
    EXPECT_EQ(RecordOf(0)[rec::kStatus.offset], c.then == ann_clocks_in ? 1 : 0);
  }
}

TEST_F(ConsoleTest, NumbersLineByLineUntilTheEndOfInput) {
  // A CR LF line end is not part of the number; a line that names nobody is reported.
  const std::string out = Run("101\r\n999\n101", {.repeat_guard = std::chrono::seconds(0)});
  EXPECT_NE(
      out.find("1: Name not found. Try again\n2: or see your supervisor.\n" + std::string(kIdle)),
      std::string::npos);
  EXPECT_NE(out.find("2: Clocking OUT\n"), std::string::npos);
  EXPECT_EQ(RecordOf(0)[rec::kStatus.offset], 0);  // in, then out again
}

// The station's pauses go through the console's waiter; --no-pauses skips every one.
TEST_F(ConsoleTest, PausesGoThroughTheWaiterUnlessSwitchedOff) {
  using std::chrono::milliseconds;
  for (bool pauses : {true, false}) {
    SCOPED_TRACE(pauses);
    SetUp();
    waiting::SimulatedWaiter waiter;
    std::ostringstream out;
    // A clock-in (its time shown, then the lookup's end) and a number that names nobody.
    EXPECT_EQ(RunConsole(InputFd("101\n999\n"), out, clock_, waiter, dir_, {pauses, {}}), 0);
    const std::vector<milliseconds> expected = {milliseconds(1500), milliseconds(1000),
                                                milliseconds(2000)};
    EXPECT_EQ(waiter.Sleeps(), pauses ? expected : std::vector<milliseconds>());
    EXPECT_EQ(RecordOf(0)[rec::kStatus.offset], 1);
  }
}

TEST_F(ConsoleTest, BadgeReadTwiceFilesOnePunch) {
  const std::string out = Run("101\n101\n");
  EXPECT_NE(out.find("1: Ann One\n2: Already clocked IN\n3: Time: 7:50\n" + std::string(kIdle)),
            std::string::npos)
      << out;
  const Record r = RecordOf(0);
  EXPECT_EQ(r[rec::kStatus.offset], 1);
  EXPECT_EQ(r[rec::kTimeinHour.offset], 7);
}

TEST_F(ConsoleTest, LongLinesAreCutAndMatchNothing) {
  const struct {
    std::size_t length;
    bool overlong;
  } kCases[] = {
      {kMaxLineBytes - 1, false},    {kMaxLineBytes, false},  {kMaxLineBytes + 1, true},
      {3 * kMaxLineBytes + 7, true}, {8 * 1024 * 1024, true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    // Starts with a real number; a byte off a read's edge; CR LF at its end.
    std::string line = "101" + std::string(c.length - 3, 'x');
    LineReader in(InputFd("1\n" + line + "\r\n101\n"));
    EXPECT_EQ(in.Next().line, "1");
    const LineReader::Result cut = in.Next();
    EXPECT_EQ(cut.status, LineReader::Status::kLine);
    EXPECT_EQ(cut.overlong, c.overlong);
    EXPECT_EQ(cut.line, line.substr(0, kMaxLineBytes));
    const LineReader::Result next = in.Next();
    EXPECT_EQ(next.line, "101") << "the rest of the long line is skipped";
    EXPECT_FALSE(next.overlong);
    EXPECT_EQ(in.Next().status, LineReader::Status::kEnd);
  }
  // The station: the long line finds nobody, the next one punches.
  const std::string out = Run("101" + std::string(5 * kMaxLineBytes, '1') + "\n101\n");
  EXPECT_NE(out.find("1: Name not found. Try again\n"), std::string::npos);
  EXPECT_EQ(RecordOf(0)[rec::kStatus.offset], 1);
}

// A line of 256 MiB without its end read with 64 MiB to spare: the reader keeps only the
// line's first bytes. The input is a sparse file (zero bytes, no disk), the reader runs in a
// child whose address space is limited, where keeping the whole line fails to allocate.
TEST_F(ConsoleTest, LineWithoutAnEndIsReadInLittleMemory) {
  constexpr off_t kLongLine = off_t{256} << 20;
  constexpr rlim_t kSpare = rlim_t{64} << 20;
  const std::filesystem::path input = dir_ / "long-line";
  {
    const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kLongLine), 0);
    const std::string rest = "\n101\n";
    ASSERT_EQ(::pwrite(fd, rest.data(), rest.size(), kLongLine), static_cast<ssize_t>(rest.size()));
    ::close(fd);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The address space as it is now, and little more.
    std::ifstream statm("/proc/self/statm");
    rlim_t pages = 0;
    statm >> pages;
    const rlimit limit{pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + kSpare,
                       RLIM_INFINITY};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    LineReader in(::open(input.c_str(), O_RDONLY | O_CLOEXEC));
    const LineReader::Result cut = in.Next();
    const LineReader::Result next = in.Next();
    ::_exit(cut.overlong && cut.line.size() == kMaxLineBytes && next.line == "101" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the reader died: it kept the whole line";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ConsoleTest, ChooserGivesUpAfterItsTimeout) {
  // The answer never comes: a pipe whose writer stays open. The poll stands in for the time
  // running out, so nothing really waits.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  fds_.insert(fds_.end(), {pipe_fds[0], pipe_fds[1]});
  ASSERT_EQ(::write(pipe_fds[1], "102\n", 4), 4);
  std::vector<int> waited;
  LineReader in(pipe_fds[0], [&](pollfd*, nfds_t, int timeout_ms) {
    waited.push_back(timeout_ms);
    return 0;
  });
  std::ostringstream out;
  ConsolePanel panel(in, out);
  Station station(panel, clock_, waiter_, dir_);
  ASSERT_TRUE(panel.NextNumber());
  station.PunchTypedNumber();
  EXPECT_EQ(waited, std::vector<int>{30000});
  EXPECT_NE(out.str().find(std::string(kChooser102) + "2: Clock-in cancelled\n"), std::string::npos)
      << out.str();
  EXPECT_EQ(RecordOf(1)[rec::kStatus.offset], 0);

  // With no timeout the chooser waits for its line and never polls.
  waited.clear();
  Station patient(panel, clock_, waiter_, dir_, {.chooser_timeout = std::chrono::milliseconds(0)});
  ASSERT_EQ(::write(pipe_fds[1], "102\n5\n", 6), 6);
  ASSERT_TRUE(panel.NextNumber());
  patient.PunchTypedNumber();
  EXPECT_TRUE(waited.empty());
  EXPECT_EQ(RecordOf(1)[rec::kZone.offset], 5);
}

}  // namespace
}  // namespace ferrow
