// The search for an open clock-in's event from the journal's end: lines read backwards whole,
// the latest matching event in any station's file, the horizon, and how little of a long file
// it reads.
#include "ferrow/journal/clock_in_search.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ferrow/journal/journal.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

using Ordered = nlohmann::ordered_json;

// One journal line as a station writes it; the hash is not checked by the search.
std::string Line(std::uint64_t seq, const ClockReading& at, std::string_view event,
                 std::string_view number, std::size_t record, Ordered members) {
  // ordered_json keeps members in the order they are inserted, so this puts seq, at, by, event,
  // number and record at the front. A plain json object would sort them by name, and the line
  // would no longer look like one a station writes.
  Ordered o = {{"seq", seq},     {"at", FormatAt(at)}, {"by", "desk"},
               {"event", event}, {"number", number},   {"record", record}};
  // The event's own members go in between the head and the hash, so the hash stays the last
  // member.
  for (const auto& [k, v] : members.items()) o[k] = v;
  o["hash"] = std::string(kGenesisHash);
  return o.dump() + "\n";
}

// The time of the event and the time it stored are separate arguments. A test can therefore write
// a line at 09:00 whose `in` still says 8:00, which differs from the wanted one in its zone,
// record or number only.
std::string ClockInLine(std::uint64_t seq, const ClockReading& at, std::string_view number,
                        std::size_t record, int zone, StoredClock in) {
  return Line(seq, at, "clock-in", number, record,
              {{"zone", zone}, {"in", {{"hour", in.hour}, {"hundredths", in.hundredths}}}});
}

// Filler for number 99 and record 9, which no search here asks for. It gives a file its age and
// its length without ever being a match.
std::string RefusedLine(std::uint64_t seq, const ClockReading& at) {
  return Line(seq, at, "refused", "99", 9, {{"why", "repeat"}});
}

// The UTC reading of an instant.
ClockReading ReadingAt(std::int64_t utc_seconds) {
  // The instant is floored to its day for the calendar date, and what is left over gives the hour
  // and the minute. Seconds are dropped, which loses nothing here because the test's events lie
  // 300 seconds apart from a start on the full hour.
  const std::chrono::sys_seconds s{std::chrono::seconds{utc_seconds}};
  const auto day = std::chrono::floor<std::chrono::days>(s);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss hms{s - day};
  return MakeReading(static_cast<int>(ymd.year()), static_cast<int>(unsigned{ymd.month()}),
                     static_cast<int>(unsigned{ymd.day()}), static_cast<int>(hms.hours().count()),
                     static_cast<int>(hms.minutes().count()));
}

// The constructor makes the journal directory, for without it the journal counts as off. Write
// appends, so several calls for one station build up one file; a test that needs a fresh file per
// case truncates it or removes the directory itself.
class ClockInSearchTest : public ::testing::Test {
 protected:
  ClockInSearchTest() { std::filesystem::create_directory(JournalDir(dir())); }
  std::filesystem::path dir() const { return scratch_.path(); }
  void Write(std::string_view station, const std::string& text) {
    std::ofstream(JournalFile(dir(), station), std::ios::binary | std::ios::app) << text;
  }
  // An error code fails the test at once, so each result compared below is an answer of the search
  // and not the leftover of a failed read. This holds for a missing journal directory too, which
  // must give kNotFound without an error.
  ClockInSearchResult Find(const OpenClockIn& open, std::optional<std::int64_t> horizon,
                           ClockInSearchCost* cost = nullptr) {
    std::error_code ec;
    const ClockInSearchResult r =
        FindClockInEvent(dir(), open, {.horizon_utc = horizon, .first_file = {}}, ec, cost);
    EXPECT_FALSE(ec) << ec.message();
    return r;
  }
  ScratchDir scratch_{"clock-in-search"};
};

const ClockReading kNow = MakeReading(2026, 12, 22, 8, 5);
// This reads kNow, so it has to stay below it: constants in one file are initialised in the order
// of their definitions.
const std::int64_t kWeekAgo = UtcSeconds(kNow) - kClockInSearchDays * kSecondsPerDay;
const OpenClockIn kOpen{"E17", 4, 3, {8, 0}};

// The local time is 01:00 on 1 January at one hour ahead of UTC, so the instant is midnight UTC.
// Were the offset ignored, the result would be 3600 too high. The second check sends the same
// reading through its text form and back.
TEST(UtcSecondsTest, CountsTheOffsetAndTheCalendar) {
  ClockReading r = MakeReading(2027, 1, 1, 1, 0);
  r.utc_offset_seconds = 3600;
  EXPECT_EQ(UtcSeconds(r), 1798761600);  // 2027-01-01T00:00:00Z
  EXPECT_EQ(UtcSeconds(r), ParseAt(FormatAt(r))->utc_seconds);
}

TEST_F(ClockInSearchTest, BackwardLinesAreWholeNewestFirstAcrossChunks) {
  // Lines of many lengths, some over a chunk boundary, then an unfinished line.
  std::vector<std::string> lines;
  std::string text;
  // The lengths cycle through 0 to 96 letters after the number, so line ends fall at ever
  // different places relative to the chunks. The lines come to 157,575 bytes with their newlines.
  for (int i = 0; i < 3000; ++i) {
    lines.push_back(std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), 'x'));
    text += lines.back() + "\n";
  }
  text += "\n";  // an empty line is a line
  lines.emplace_back();
  // The unfinished text goes to the file only and not into `text` or `lines`. The reader must pass
  // over it and hand out the empty line first.
  Write("big", text + "{\"seq\":unfinished");
  BackwardLineReader reader(JournalFile(dir(), "big"));
  std::vector<std::string> back;
  for (std::string line; reader.Previous(line);) back.push_back(line);
  EXPECT_FALSE(reader.Error());
  ASSERT_EQ(back.size(), lines.size());
  // Comparing with the reversed list needs both to be equally long, which the assertion above
  // makes sure of.
  EXPECT_TRUE(std::equal(back.begin(), back.end(), lines.rbegin()));
  EXPECT_GT(text.size(), std::size_t{64} << 10) << "more than one chunk";

  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  // Only a newline makes a line: "one\ntwo" gives just "one", and a lone newline gives one empty
  // line, while an empty file gives none. So the end is told by the return value of Previous, not
  // by an empty string.
  const Case kCases[] = {
      {"", {}}, {"only unfinished", {}}, {"one\n", {"one"}}, {"one\ntwo", {"one"}}, {"\n", {""}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    std::ofstream(JournalFile(dir(), "small"), std::ios::binary | std::ios::trunc) << c.text;
    BackwardLineReader small(JournalFile(dir(), "small"));
    std::vector<std::string> got;
    for (std::string line; small.Previous(line);) got.push_back(line);
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ClockInSearchTest, FindsTheLatestMatchingClockInInAnyStationsFile) {
  const ClockReading monday = MakeReading(2026, 12, 21, 8, 0);
  const ClockReading earlier = MakeReading(2026, 12, 14, 8, 0);  // past the horizon
  // None of the desk's lines may win: the first matches but is too old, the second differs in its
  // stored time alone (7:00, not 8:00), and the third is the newest line of all but no clock-in.
  Write("desk", ClockInLine(1, earlier, "E17", 4, 3, {8, 0}) +
                    ClockInLine(2, MakeReading(2026, 12, 21, 7, 0), "E17", 4, 3, {7, 0}) +
                    RefusedLine(3, MakeReading(2026, 12, 22, 6, 0)));
  // At the gate, later: the one that opened the record's clock-in. Beside it events that must
  // not match: another zone, another record, another number.
  Write("gate", ClockInLine(1, MakeReading(2026, 12, 20, 8, 0), "E17", 4, 3, {8, 0}) +
                    ClockInLine(2, monday, "E17", 4, 3, {8, 0}) +
                    ClockInLine(3, MakeReading(2026, 12, 21, 9, 0), "E17", 4, 2, {8, 0}) +
                    ClockInLine(4, MakeReading(2026, 12, 21, 9, 1), "E17", 5, 3, {8, 0}) +
                    ClockInLine(5, MakeReading(2026, 12, 21, 9, 2), "E1", 4, 3, {8, 0}));
  const ClockInSearchResult r = Find(kOpen, kWeekAgo);
  ASSERT_EQ(r.found, ClockInFound::kFound);
  EXPECT_EQ(r.at.utc_seconds, UtcSeconds(monday));
  EXPECT_EQ(FormatAt(r.at.local), "2026-12-21T08:00:00+00:00");
}

TEST_F(ClockInSearchTest, BeyondTheHorizonOnlyWhenTheJournalReachesThatFar) {
  struct Case {
    std::string name;
    std::string desk;
    ClockInFound expected;
  };
  // Lies before the horizon. One such line is what allows the answer kBeyondHorizon; a journal
  // whose first line is from the 20th cannot tell whether the clock-in came earlier, so it gives
  // kNotFound.
  const ClockReading old = MakeReading(2026, 12, 10, 8, 0);
  const Case kCases[] = {
      {"journal older than the horizon, clock-in not in the week",
       RefusedLine(1, old) + RefusedLine(2, MakeReading(2026, 12, 21, 8, 0)),
       ClockInFound::kBeyondHorizon},
      {"the clock-in itself older than the horizon",
       ClockInLine(1, old, "E17", 4, 3, {8, 0}) + RefusedLine(2, MakeReading(2026, 12, 21, 8, 0)),
       ClockInFound::kBeyondHorizon},
      {"journal begun within the week", RefusedLine(1, MakeReading(2026, 12, 20, 8, 0)),
       ClockInFound::kNotFound},
      {"empty journal", "", ClockInFound::kNotFound},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(JournalFile(dir(), "desk"), std::ios::binary | std::ios::trunc) << c.desk;
    EXPECT_EQ(Find(kOpen, kWeekAgo).found, c.expected);
  }
  std::filesystem::remove_all(JournalDir(dir()));
  EXPECT_EQ(Find(kOpen, kWeekAgo).found, ClockInFound::kNotFound) << "journal off";
}

// A compact since the clock-in moved the record (E17 was record 5): its event, under the old
// index, is not the record's, and a journal older than the horizon says nothing of its age
// then. Unless the compact was abandoned (its `failed` event): the records kept their indexes.
TEST_F(ClockInSearchTest, ACompactSinceTheHorizonLeavesAClockInNotFoundUndated) {
  const auto admin_line = [](std::uint64_t seq, const ClockReading& at, Ordered members) {
    Ordered o = {{"seq", seq}, {"at", FormatAt(at)}, {"by", "admin:root"}};
    for (const auto& [k, v] : members.items()) o[k] = v;
    o["number"] = nullptr;
    o["record"] = nullptr;
    o["hash"] = std::string(kGenesisHash);
    return o.dump() + "\n";
  };
  const ClockReading morning = MakeReading(2026, 12, 22, 8, 0);
  // Record 4 is missing from `kept`, so old record 5 moves up to index 4. The clock-in at 08:00
  // names record 5, the compact follows at 08:03, and the search then asks for record 4.
  const std::string compact =
      admin_line(1, MakeReading(2026, 12, 22, 8, 3),
                 {{"event", "compact"}, {"kept", std::vector<int>{0, 1, 2, 3, 5}}});
  // The `failed` line names seq 1, the compact in the same file. With the compact undone, record 4
  // was record 4 all along, so the old line in the desk's file counts as proof of age again.
  const struct {
    std::string name;
    std::string admin;
    ClockInFound expected;
  } kCases[] = {
      {"compacted since", compact, ClockInFound::kNotFound},
      {"the compact abandoned",
       compact + admin_line(2, MakeReading(2026, 12, 22, 8, 4), {{"event", "failed"}, {"of", 1}}),
       ClockInFound::kBeyondHorizon},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(JournalDir(dir()));
    std::filesystem::create_directory(JournalDir(dir()));
    // The line of 1 December makes the journal older than the horizon. Without it both cases would
    // end in kNotFound and show no difference.
    Write("desk", RefusedLine(1, MakeReading(2026, 12, 1, 8, 0)) +
                      ClockInLine(2, morning, "E17", 5, 3, {8, 0}));
    Write("admin-office", c.admin);
    EXPECT_EQ(Find(kOpen, kWeekAgo).found, c.expected);
  }
}

TEST_F(ClockInSearchTest, ReadsOnlyTheEndOfAYearLongFile) {
  // A year of a station's events, about 140 a day, the clock-in this morning.
  std::string year;
  std::uint64_t seq = 0;
  const std::int64_t start = UtcSeconds(MakeReading(2026, 1, 1, 6, 0));
  // 355 days of 140 lines, five minutes apart, make 49,700 lines, the last on 21 December at
  // 17:35. All are older than the clock-in added below, so the file stays in order of time.
  for (std::int64_t day = 0; day < 355; ++day) {
    for (std::int64_t i = 0; i < 140; ++i)
      year += RefusedLine(++seq, ReadingAt(start + day * kSecondsPerDay + i * 300));
  }
  const ClockReading this_morning = MakeReading(2026, 12, 22, 6, 0);
  year += ClockInLine(++seq, this_morning, "E17", 4, 3, {8, 0});
  for (int i = 0; i < 100; ++i) year += RefusedLine(++seq, MakeReading(2026, 12, 22, 7, 0));
  Write("desk", year);
  ClockInSearchCost cost;
  const ClockInSearchResult r = Find(kOpen, kWeekAgo, &cost);
  ASSERT_EQ(r.found, ClockInFound::kFound);
  EXPECT_EQ(r.at.utc_seconds, UtcSeconds(this_morning));
  EXPECT_GT(year.size(), std::size_t{8} << 20);
  EXPECT_LE(cost.bytes_read, std::size_t{64} << 10) << "the file's end only";

  // Not there: a week of it read, not the year.
  cost = {};
  // Only the stored time differs, 9:00 for 8:00, so nothing matches and the search goes back until
  // it meets a line older than the horizon. The lower bound on the bytes read shows that it did
  // look through the days in between.
  EXPECT_EQ(Find({"E17", 4, 3, {9, 0}}, kWeekAgo, &cost).found, ClockInFound::kBeyondHorizon);
  EXPECT_LE(cost.bytes_read, std::size_t{1} << 20);
  EXPECT_GT(cost.bytes_read, std::size_t{128} << 10);
}

}  // namespace
}  // namespace ferrow
