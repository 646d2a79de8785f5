// The journal's writer and reader on real files in a private directory: the line format, the
// hash chain and each way to break it, appends that read only the tail, torn and cut-short
// writes, and writers racing on one file.
#include "ferrow/journal/journal.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "ferrow/journal/clock_in_search.h"
#include "ferrow/journal/last_change.h"
#include "tests/ferrow/file_size_limit.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

using nlohmann::ordered_json;

// A last line without a newline is counted like a whole one, and a final newline adds no empty
// line. Tests that count lines after a torn write rely on this.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Ends every line with a newline, the last one too. A test that wants an unfinished line adds its
// fragment after the joined text.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  return text;
}

// The constructor creates the journal directory, which switches the journal on. The clock reading
// is fixed, so lines with the same members differ only in seq and hash.
class JournalTest : public ::testing::Test {
 protected:
  JournalTest() { std::filesystem::create_directory(JournalDir(dir())); }
  std::filesystem::path dir() const { return scratch_.path(); }

  // Uses the untyped AppendLine, so a test can give any event name and members. Without arguments
  // it writes a clock-in in zone 3 for number 12, record 4.
  AppendResult Add(JournalWriter& w, std::string_view event = "clock-in",
                   const ordered_json& members = {{"zone", 3}}) {
    return w.AppendLine(at_, event, {"12", 4}, members);
  }
  // Three events in the station's file, returning its lines.
  std::vector<std::string> ThreeEvents() {
    // The writer is gone when this returns, so a test that appends afterwards opens its own and
    // has to pick up the chain from the file.
    JournalWriter w(dir(), "desk", "desk");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Add(w).status, AppendStatus::kWritten);
    return Lines(ReadText(w.File()));
  }

  ScratchDir scratch_{"journal"};
  ClockReading at_ = [] {
    ClockReading r = MakeReading(2026, 12, 31, 23, 59, 58);
    r.utc_offset_seconds = 3600;
    return r;
  }();
};

TEST_F(JournalTest, LineHasItsMembersInOrderAndTheHashOfThePreviousHashAndItsText) {
  const std::vector<std::string> lines = ThreeEvents();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find(",\"hash\"")),
            R"({"seq":1,"at":"2026-12-31T23:59:58+01:00","by":"desk","event":"clock-in",)"
            R"("number":"12","record":4,"zone":3)");
  // The first line has no predecessor, so its hash is taken over the genesis hash and its own
  // text.
  std::string previous(kGenesisHash);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const auto event = nlohmann::json::parse(lines[i]);
    EXPECT_EQ(event["seq"], i + 1);
    // The hashed text is the line up to the hash member, without the closing brace. Searching from
    // the end finds the real hash member even if the same characters stood in an earlier value.
    const std::string body = lines[i].substr(0, lines[i].rfind(",\"hash\""));
    EXPECT_EQ(event["hash"], ChainHash(previous, body));
    EXPECT_EQ(lines[i], body + ",\"hash\":\"" + ChainHash(previous, body) + "\"}");
    // The next line is chained to the hash stored in this one, as the writer does it.
    previous = event["hash"];
  }
  EXPECT_TRUE(CheckJournal(JournalFile(dir(), "desk")).empty());
}

TEST_F(JournalTest, ChainHashIsSha256InLowerCaseHex) {
  // The published SHA-256 of "abc", so the function is checked against the standard and not only
  // against itself.
  EXPECT_EQ(ChainHash("", "abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The previous hash and the text are joined without a separator, so the place of the cut makes
  // no difference to the result.
  EXPECT_EQ(ChainHash("ab", "c"), ChainHash("", "abc"));
}

TEST_F(JournalTest, EachWayToBreakTheChainIsFoundAtItsLine) {
  const std::vector<std::string> good = ThreeEvents();
  // A line written by hand: right form, seq next, but the hash of someone who has no chain.
  const std::string forged =
      R"({"seq":4,"at":"2027-01-01T08:00:00+01:00","by":"desk","event":"clock-in",)"
      R"("number":"12","record":4,"zone":3,"hash":")" +
      std::string(kGenesisHash) + "\"}";
  std::string edited = good[1];
  edited.replace(edited.find("\"zone\":3"), 8, "\"zone\":4");
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::pair<std::size_t, std::string>> faults;  // line, part of what
  };
  const Case kCases[] = {
      {"edited", Join({good[0], edited, good[2]}), {{2, "hash does not match"}}},
      {"deleted", Join({good[0], good[2]}), {{2, "hash does not match"}, {2, "seq 3 where 2"}}},
      {"first deleted",
       Join({good[1], good[2]}),
       {{1, "hash does not match"}, {1, "seq 2 where 1"}}},
      {"reordered",
       Join({good[0], good[2], good[1]}),
       {{2, "hash does not match"},
        {2, "seq 3 where 2"},
        {3, "hash does not match"},
        {3, "seq 2 where 4"}}},
      {"added by hand", Join({good[0], good[1], good[2], forged}), {{4, "hash does not match"}}},
      {"not an event", Join({good[0], "garbage", good[1], good[2]}), {{2, "not a journal event"}}},
      {"nested deeper than any event",
       Join({good[0], R"({"seq":2,"x":[[[[1]]]],"hash":")" + std::string(kGenesisHash) + "\"}",
             good[1], good[2]}),
       {{2, "nested deeper than any event"}}},
      {"nested a hundred thousand deep",
       Join({good[0], std::string(100000, '[') + std::string(100000, ']'), good[1], good[2]}),
       {{2, "nested deeper than any event"}}},
      {"unfinished", Join({good[0], good[1]}) + good[2].substr(0, 40), {{3, "unfinished"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto path = JournalFile(dir(), "broken");
    WriteText(path, c.text);
    const std::vector<JournalFault> faults = CheckJournal(path);
    // The exact number matters: it shows that one break is not reported again at the lines after
    // it. It also keeps the index below within both lists.
    ASSERT_EQ(faults.size(), c.faults.size());
    for (std::size_t i = 0; i < faults.size(); ++i) {
      EXPECT_EQ(faults[i].line, c.faults[i].first) << faults[i].what;
      EXPECT_NE(faults[i].what.find(c.faults[i].second), std::string::npos) << faults[i].what;
    }
  }
}

TEST_F(JournalTest, ReaderHandsOverEveryLineMarkingTheBrokenOnes) {
  std::vector<std::string> lines = ThreeEvents();
  // Changing the first line checks that a broken line is still handed over, and that the two after
  // it count as intact, since they are chained to stored hashes.
  lines[0].replace(lines[0].find("\"zone\":3"), 8, "\"zone\":9");
  const auto path = JournalFile(dir(), "desk");
  WriteText(path, Join(lines));
  JournalReader reader(path);
  std::vector<bool> intact;
  for (JournalLine line; reader.Next(line);) {
    intact.push_back(line.intact);
    EXPECT_EQ(line.event["seq"], line.number);
  }
  EXPECT_FALSE(reader.Error());
  EXPECT_EQ(intact, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(reader.LastSeq(), 3u);
}

// The process's address space now, in bytes (VmSize).
std::uint64_t AddressSpace() {
  // The kernel gives the value in kB after the seven characters of "VmSize:", and stoull skips the
  // blanks before the number. 0 means the line was not there.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmSize:")) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Damage can leave a line of any length, here half a gigabyte of zero bytes (a hole in the
// file). The reader and the roll-forward's search skip it without holding it, in a process whose
// address space may grow by far less, and read on; the reader names it.
TEST_F(JournalTest, ALineOfHalfAGigabyteIsSkippedWithoutBeingHeld) {
  JournalWriter w(dir(), "desk", "desk");
  ASSERT_EQ(w.Append(at_, {"12", 4}, ClockInEvent{3, {7, 50}}).status, AppendStatus::kWritten);
  ASSERT_EQ(w.Append(at_, {"13", 5}, ClockInEvent{3, {8, 0}}).status, AppendStatus::kWritten);
  // Both lines are written by a real writer first and then taken apart, so the second one's hash
  // is right for following the first. The damaged line is put between them later.
  const std::vector<std::string> lines = Lines(ReadText(w.File()));
  WriteText(w.File(), lines[0] + "\n");
  constexpr std::uintmax_t kHole = std::uintmax_t{512} << 20;
  std::filesystem::resize_file(w.File(), std::filesystem::file_size(w.File()) + kHole);
  {
    std::ofstream out(w.File(), std::ios::binary | std::ios::app);
    out << "\n" << lines[1] << "\n";
  }
  // The memory limit must not hit the test process itself, so a child takes it on. The child
  // reports by exit code and leaves with _exit, so no destructors or exit handlers of the copied
  // process run.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The limit counts everything already mapped, so the room is the present size plus 160 MB. A
    // line of 512 MB held in memory cannot fit.
    const rlim_t room = AddressSpace() + (std::uint64_t{160} << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(3);
    JournalReader reader(w.File());
    std::size_t read = 0;
    for (JournalLine line; reader.Next(line);) ++read;
    const auto& faults = reader.Faults();
    const bool read_on = !reader.Error() && read == 3 && faults.size() == 1 &&
                         faults[0].line == 2 &&
                         faults[0].what.find("longer than 16 MB") != std::string::npos;
    std::error_code ec;
    // The event about record 4 is the first line, before the damage, and the one after it is about
    // record 5. The search has to get past the long line to name seq 1 as the last change.
    const auto last = LastChangeAbout(dir(), 4, ec);
    const bool found = !ec && last && last->event.seq == 1;
    ::_exit(!read_on ? 1 : !found ? 2 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // An allocation that fails in the child would typically end it by a signal, which is reported
  // apart from the exit codes. Code 3 means that the limit could not be set.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the reader did not read on, 2: the search did not";
}

// A pay period's approval of 20,000 employees is one line of over 2 MB in the admin file: the
// next change appends after it, and a search of the file's end reads past it.
TEST_F(JournalTest, ALineAsLongAsAnApprovalOfTwentyThousandIsReadPast) {
  JournalWriter w(dir(), "admin-host", "admin:ann");
  ASSERT_EQ(w.Append(at_, {"12", 4}, ClockInEvent{3, {7, 50}}).status, AppendStatus::kWritten);
  PeriodApprovedEvent approved{"2026-12-01", "2026-12-31", "", {}};
  // Each entry takes 114 bytes with its comma: a five-digit number, the hundredths, 64 characters
  // of hash and the member names. 20,000 of them make about 2.28 million bytes, just above the 2
  // MB (2,097,152 bytes) asserted below.
  for (int i = 0; i < 20000; ++i) {
    approved.employees.push_back({std::to_string(10000 + i), 16000, std::string(64, 'a')});
  }
  ASSERT_EQ(w.Append(at_, {}, approved).status, AppendStatus::kWritten);
  ASSERT_GT(std::filesystem::file_size(w.File()), std::uintmax_t{2} << 20);
  // The writer takes seq and hash from the last line, here the approval, so it must read that line
  // whole, however long it is.
  const AppendResult after = w.Append(at_, {"13", 5}, ClockInEvent{3, {8, 0}});
  EXPECT_EQ(after.status, AppendStatus::kWritten) << after.what << ": " << after.error.message();
  EXPECT_TRUE(CheckJournal(w.File()).empty());
  std::error_code ec;
  // The clock-in wanted is the first line, with the approval between it and the file's end. No
  // horizon is given, so no age ends the search early.
  const auto found = FindClockInEvent(dir(), {"12", 4, 3, {7, 50}}, {}, ec);
  EXPECT_FALSE(ec) << ec.message();
  EXPECT_EQ(found.found, ClockInFound::kFound);
}

TEST_F(JournalTest, MissingFileIsAReadError) {
  const auto faults = CheckJournal(JournalFile(dir(), "nobody"));
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 0u);
}

TEST_F(JournalTest, OffWithoutTheJournalDirectory) {
  const ScratchDir plain("journal-off");
  JournalWriter w(plain.path(), "desk", "desk");
  const AppendResult r = Add(w);
  EXPECT_EQ(r.status, AppendStatus::kOff);
  // An append must not create the directory, since its presence is what turns the journal on.
  EXPECT_FALSE(std::filesystem::exists(JournalDir(plain.path())));
  EXPECT_FALSE(JournalIsOn(plain.path()));
  EXPECT_TRUE(JournalIsOn(dir()));
}

TEST_F(JournalTest, AppendContinuesFromTheLastLineAlone) {
  // Whatever lies before the last line is never read: a writer continues its seq and hash,
  // also when that line is longer than one read from the end.
  JournalWriter first(dir(), "desk", "desk");
  ASSERT_EQ(Add(first, "add", {{"reason", std::string(10000, 'r')}}).status,
            AppendStatus::kWritten);
  const std::string last = ReadText(first.File());
  // The line of 5000 letters is no event and would be a fault to a full check. The append succeeds
  // all the same, which shows that the writer looks at the last line only.
  WriteText(first.File(), std::string(5000, 'x') + "\n" + last);
  JournalWriter again(dir(), "desk", "desk");
  const AppendResult r = Add(again);
  EXPECT_EQ(r.seq, 2u);
  const std::vector<std::string> lines = Lines(ReadText(again.File()));
  ASSERT_EQ(lines.size(), 3u);
  const std::string body = lines[2].substr(0, lines[2].rfind(",\"hash\""));
  // lines[0] is the filler, so lines[1] is the first writer's event and lines[2] must be chained
  // to its hash.
  EXPECT_EQ(nlohmann::json::parse(lines[2])["hash"],
            ChainHash(nlohmann::json::parse(lines[1])["hash"].get<std::string>(), body));
}

TEST_F(JournalTest, UnfinishedLastLineIsEndedAndTheChainGoesOnFromTheWholeLine) {
  const std::vector<std::string> good = ThreeEvents();
  const auto path = JournalFile(dir(), "desk");
  WriteText(path, Join({good[0], good[1]}) + good[2].substr(0, 30));
  JournalWriter w(dir(), "desk", "desk");
  EXPECT_EQ(Add(w).seq, 3u);
  const auto faults = CheckJournal(path);
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].line, 3u);
  EXPECT_EQ(Lines(ReadText(path)).size(), 4u);
}

TEST_F(JournalTest, LastLineThatIsNoEventStopsTheAppend) {
  const auto path = JournalFile(dir(), "desk");
  // Unlike a torn fragment this line is finished, so it cannot be passed over as a write cut
  // short. It offers no seq or hash to go on from, and the append fails without touching the file.
  WriteText(path, "edited by hand\n");
  JournalWriter w(dir(), "desk", "desk");
  const AppendResult r = Add(w);
  EXPECT_EQ(r.status, AppendStatus::kFailed);
  EXPECT_EQ(ReadText(path), "edited by hand\n");
}

TEST_F(JournalTest, WriteCutShortLeavesTheFileAsItWas) {
  const std::vector<std::string> good = ThreeEvents();
  const auto path = JournalFile(dir(), "desk");
  const std::string before = ReadText(path);
  // A file size limit a few bytes past the end: the next line is cut short by the kernel.
  JournalWriter w(dir(), "desk", "desk");
  AppendResult r;
  {
    // Room for 10 more bytes, fewer than any event line needs, so part of the line may reach the
    // file before the write fails. The writer must take that part away again. The block ends the
    // limit before the file is read and the next append is tried.
    const test_support::FileSizeLimit limit(before.size() + 10);
    r = Add(w);
  }
  EXPECT_EQ(r.status, AppendStatus::kFailed);
  EXPECT_EQ(r.error, std::errc::file_too_large);
  EXPECT_EQ(ReadText(path), before);
  // The failed append used up no number: three events stand in the file, so the next is seq 4, and
  // the chain has no gap.
  EXPECT_EQ(Add(w).seq, 4u);
  EXPECT_TRUE(CheckJournal(path).empty());
}

TEST_F(JournalTest, TextThatIsNotUtf8IsRefusedAndNothingWritten) {
  JournalWriter w(dir(), "desk", "desk");
  // The byte 0xff occurs in no valid UTF-8 text, so the line cannot be written as JSON. This must
  // come back as a failed status with the file still empty, and the next append starts at seq 1.
  EXPECT_EQ(w.AppendLine(at_, "add", {"\xff", 0}).status, AppendStatus::kFailed);
  EXPECT_EQ(ReadText(w.File()), "");
  EXPECT_EQ(Add(w).seq, 1u);
}

TEST_F(JournalTest, FailedEventNamesTheSeqThatDidNotHappen) {
  JournalWriter w(dir(), "desk", "desk");
  const AppendResult r = Add(w);
  // The earlier line stays as it was written; that its change did not happen is said by a new
  // event. That event has its own seq, 2, and names the other in `of`, 1.
  EXPECT_EQ(w.AppendFailed(at_, {"12", 4}, r.seq).seq, 2u);
  const auto event = nlohmann::json::parse(Lines(ReadText(w.File()))[1]);
  EXPECT_EQ(event["event"], "failed");
  EXPECT_EQ(event["of"], 1);
  EXPECT_EQ(event["number"], "12");
}

TEST_F(JournalTest, WritersRacingOnOneFileKeepOneChain) {
  constexpr int kThreads = 6, kEach = 40;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread's number is copied because the loop goes on changing it. The rest is taken by
    // reference and lives until the threads are joined.
    threads.emplace_back([&, t] {
      JournalWriter w(dir(), "desk", "desk");  // its own descriptor, so the locks meet
      for (int i = 0; i < kEach; ++i) {
        EXPECT_EQ(w.AppendLine(at_, "clock-in", {std::to_string(t), 0}).status,
                  AppendStatus::kWritten);
      }
    });
  }
  for (auto& t : threads) t.join();
  const auto path = JournalFile(dir(), "desk");
  EXPECT_EQ(Lines(ReadText(path)).size(), static_cast<std::size_t>(kThreads * kEach));
  // 6 threads with 40 events each leave 240 lines. The count shows that none was lost, and the
  // check that each writer went on from the line really last in the file at that moment; two that
  // read the same last line would produce the same seq twice.
  EXPECT_TRUE(CheckJournal(path).empty());
}

TEST_F(JournalTest, NullSubjectForEventsAboutNoEmployee) {
  JournalWriter w(dir(), "admin-host", "admin:root");
  // An empty subject still writes number and record, both as null, so every line has the same
  // head.
  w.AppendLine(at_, "init", {});
  const auto event = nlohmann::json::parse(Lines(ReadText(w.File()))[0]);
  EXPECT_TRUE(event["number"].is_null());
  EXPECT_TRUE(event["record"].is_null());
  EXPECT_EQ(event["by"], "admin:root");
}

TEST(JournalFilesTest, ListsOnlyJournalFilesSorted) {
  const ScratchDir dir("journal-files");
  // Made in the order b, a, so that the sorted result does not come from the order of creation.
  // The text file checks that other files in the directory are left out.
  dir.File("journal/b.jsonl");
  dir.File("journal/a.jsonl");
  dir.File("journal/notes.txt");
  std::error_code error;
  const auto files = JournalFiles(dir.path(), error);
  EXPECT_FALSE(error);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "a.jsonl");
  EXPECT_EQ(files[1].filename(), "b.jsonl");
}

TEST(WriterNameTest, OnlyPlainFileNames) {
  // The name becomes part of a file name in the journal directory, so separators, a leading dot,
  // blanks and letters outside ASCII are refused, as are an empty name and one of 65 characters.
  const std::pair<std::string, bool> kCases[] = {
      {"front-desk", true}, {"host.example.com", true},
      {"a_1", true},        {"", false},
      {".hidden", false},   {"..", false},
      {"a/b", false},       {"a b", false},
      {"ä", false},         {std::string(65, 'a'), false},
  };
  for (const auto& [name, valid] : kCases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(IsValidWriterName(name), valid);
  }
}

TEST(AtTest, FormatsAndReadsBackLocalTimeWithItsOffset) {
  struct Case {
    int offset;
    int hundredths;  // of the second: written as milliseconds
    const char* text;
    std::int64_t utc;
  };
  // UTC is the local time less the offset: at -05:30 the instant is 19,800 seconds later than at
  // +00:00, 1798781398 against 1798761598. A fraction is written with three digits, 25 hundredths
  // as .250, and left out when it is 0. The whole seconds are not rounded up, even at 99
  // hundredths.
  const Case kCases[] = {
      {3600, 0, "2026-12-31T23:59:58+01:00", 1798757998},
      {0, 0, "2026-12-31T23:59:58+00:00", 1798761598},
      {-5 * 3600 - 30 * 60, 0, "2026-12-31T23:59:58-05:30", 1798781398},
      {3600, 25, "2026-12-31T23:59:58.250+01:00", 1798757998},
      {0, 99, "2026-12-31T23:59:58.990+00:00", 1798761598},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ClockReading r = MakeReading(2026, 12, 31, 23, 59, 58, c.hundredths);
    r.utc_offset_seconds = c.offset;
    EXPECT_EQ(FormatAt(r), c.text);
    const auto parsed = ParseAt(c.text);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->utc_seconds, c.utc);
    EXPECT_EQ(parsed->UtcMilliseconds(), c.utc * 1000 + c.hundredths * 10);
    EXPECT_EQ(parsed->local.year, 2026);
    EXPECT_EQ(parsed->local.hundredths, c.hundredths);
    EXPECT_EQ(parsed->local.utc_offset_seconds, c.offset);
  }
  // Only the form that FormatAt writes is read: 2026 has no 29 February, the hour ends at 23, the
  // offset is in digits and not Z, and a fraction has a point and exactly three digits.
  for (const char* bad :
       {"2026-02-29T10:00:00+00:00", "2026-12-31T24:00:00+00:00", "2026-12-31T23:59:58Z",
        "2026-12-31 23:59:58+00:00", "2026-12-31", "2026-12-31T23:59:58.25+00:00",
        "2026-12-31T23:59:58.2x0+00:00", "2026-12-31T23:59:58,250+00:00"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseAt(bad));
  }
}

}  // namespace
}  // namespace ferrow
