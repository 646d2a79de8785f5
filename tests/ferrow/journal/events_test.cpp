// The typed events: each kind through its writer, the appender, the reader and back, with the
// members in the order the lines have always had; and the lines the reader refuses.
#include "ferrow/journal/events.h"

#include <gtest/gtest.h>

#include <vector>

#include "ferrow/journal/journal.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

// What goes into the writer stands beside the text expected from it. `members` leaves out the head
// and the hash, which the test builds itself, but includes the reason, because that is written
// after the event's own members.
struct Sample {
  EventBody body;
  EventSubject subject;
  std::optional<std::string> reason;
  std::string members;  // the event's own members as the line carries them
};

// Both parts absent, which the line shows as null for number and record, not by leaving them out.
const EventSubject kNobody{std::nullopt, std::nullopt};

// One sample of every kind (two of those with optional members), with the members its line
// has always had.
std::vector<Sample> MakeSamples() {
  // Record 4 and record 0 are both used on purpose: 0 is a real index and must be written as 0,
  // never mistaken for an absent record.
  const EventSubject twelve{"12", 4};
  const EventSubject added{"12", 0};
  std::vector<Sample> samples;
  // A null `reason` stands for an event without one. It is a pointer because a std::string cannot
  // be made from null, hence the check before the assignment.
  auto add = [&](EventBody body, const EventSubject& subject, const char* reason,
                 const std::string& members) {
    Sample sample{std::move(body), subject, std::nullopt, members};
    if (reason != nullptr) sample.reason = reason;
    samples.push_back(std::move(sample));
  };
  add(ClockInEvent{3, {7, 50}}, twelve, nullptr, R"("zone":3,"in":{"hour":7,"hundredths":50})");
  // The clock-out is at 6:00 after a clock-in at 22:00, a shift over midnight, so an `out` below
  // its `in` has to pass through unchanged.
  add(ClockOutEvent{69, 2, {22, 0}, {6, 0}, 3}, twelve, nullptr,
      R"("day":69,"slot":2,"in":{"hour":22,"hundredths":0},"out":{"hour":6,"hundredths":0},)"
      R"("zone":3)");
  add(RefusedEvent{"repeat"}, twelve, nullptr, R"("why":"repeat")");
  add(FailedEvent{7}, twelve, nullptr, R"("of":7)");
  add(AddEvent{{"Ann", "Lée", "1,2"}}, added, "new hire",
      R"("first":"Ann","last":"Lée","zones":"1,2","reason":"new hire")");
  add(EditEvent{{{"first", "Ann", "Anne"}, {"number", "12", "13"}}}, added, nullptr,
      R"("changes":[{"field":"first","old":"Ann","new":"Anne"},)"
      R"({"field":"number","old":"12","new":"13"}])");
  add(RemoveEvent{{"Ann", "Lee", "1"}}, added, "left",
      R"("first":"Ann","last":"Lee","zones":"1","reason":"left")");
  add(ClearEvent{2, {7, 50}}, added, nullptr, R"("zone":2,"in":{"hour":7,"hundredths":50})");
  add(ZoneEvent{2, "Zone 2", "Dock"}, kNobody, nullptr, R"("zone":2,"old":"Zone 2","new":"Dock")");
  // Absent zones are written as null, while the next sample has them as an array. The reader must
  // turn null back into an empty optional for the bodies to compare equal.
  add(InitEvent{"created", "kept", std::nullopt}, kNobody, nullptr,
      R"("employee.dat":"created","tcinit.dat":"kept","zones":null)");
  add(InitEvent{"kept", "created", std::vector<std::string>{"A", "B"}}, kNobody, nullptr,
      R"("employee.dat":"kept","tcinit.dat":"created","zones":["A","B"])");
  add(CompactEvent{{0, 2, 3}}, kNobody, nullptr, R"("kept":[0,2,3])");
  // Here absent members are left out of the line altogether, unlike the null of the init event.
  // Both habits are part of the line format, so a change that makes them alike would alter the
  // text and fail the comparison.
  add(JournalStartEvent{0, std::nullopt, std::nullopt}, kNobody, nullptr, R"("records":0)");
  add(JournalStartEvent{2, "employee-at-start.dat", "ab"}, kNobody, nullptr,
      R"("records":2,"baseline":"employee-at-start.dat","sha256":"ab")");
  add(DemoEvent{5, "employee-at-demo.dat", "cd"}, kNobody, nullptr,
      R"("records":5,"baseline":"employee-at-demo.dat","sha256":"cd")");
  add(RepairEvent{6, 27360, "employee.dat.tail-x"}, kNobody, nullptr,
      R"("tail_bytes":6,"offset":27360,"side":"employee.dat.tail-x")");
  add(PinSetEvent{}, twelve, "new badge", R"("reason":"new badge")");
  // The one sample with neither members nor a reason. Its line goes straight from the record to
  // the hash, so the test must not expect a comma for it.
  add(PinClearEvent{}, twelve, nullptr, "");
  add(MissedClockOutEvent{"2026-12-21T08:00:00+01:00", 3, {8, 0}, 24.08}, twelve, nullptr,
      R"("clock_in_at":"2026-12-21T08:00:00+01:00","zone":3,"in":{"hour":8,"hundredths":0},)"
      R"("hours_open":24.08)");
  // Both optionals are absent and written as null. The reader insists on the members being there,
  // as the refusal of a line without hours_open shows further down.
  add(MissedClockOutEvent{std::nullopt, 1, {22, 50}, std::nullopt}, twelve, nullptr,
      R"("clock_in_at":null,"zone":1,"in":{"hour":22,"hundredths":50},"hours_open":null)");
  // This text and the night pair below must agree with day_pair and night_pair, since the shift
  // samples put the values into the event and the texts into the expected line.
  const char* const pair = R"({"in":{"hour":8,"hundredths":0},"out":{"hour":16,"hundredths":50},)"
                           R"("zone":3})";
  const char* const night = R"({"in":{"hour":22,"hundredths":0},"out":{"hour":6,"hundredths":0},)"
                            R"("zone":1})";
  const ShiftPair day_pair{{8, 0}, {16, 50}, 3};
  const ShiftPair night_pair{{22, 0}, {6, 0}, 1};
  // The start shared by all shift samples. Day 355 is 21 December in a year of 365 days, counted
  // from 1 for 1 January, so the number and the date name the same day.
  const std::string day = R"("day":355,"date":"2026-12-21","slot":2,)";
  auto shift = [&](EventBody body, const char* reason, const std::string& members) {
    add(std::move(body), twelve, reason, day + members);
  };
  // A shift-add with a reason but nothing resolved; the next one has it the other way round.
  // Whichever is absent is left out of the line, not written as null.
  shift(ShiftAddEvent{{355, "2026-12-21", 2}, day_pair, std::nullopt}, "forgot both",
        R"("new":)" + std::string(pair) + R"(,"reason":"forgot both")");
  shift(ShiftAddEvent{{355, "2026-12-21", 2}, night_pair, "front:42"}, nullptr,
        R"("new":)" + std::string(night) + R"(,"resolves":"front:42")");
  // The old pair comes before the new one and the reason last. The two pairs differ in every
  // member except the hundredths of `in`, so swapping them would show in the text as well as in
  // the body read back.
  shift(ShiftChangeEvent{{355, "2026-12-21", 2}, day_pair, night_pair}, "wrong zone",
        R"("old":)" + std::string(pair) + R"(,"new":)" + night + R"(,"reason":"wrong zone")");
  shift(ShiftDeleteEvent{{355, "2026-12-21", 2}, night_pair}, nullptr,
        R"("old":)" + std::string(night));
  add(DismissEvent{"front:42"}, twelve, "came back at noon",
      R"("exception":"front:42","reason":"came back at noon")");
  // The employees must come back in the order given, and one with 0 hundredths is kept like the
  // others. The reason follows the whole array.
  add(PeriodApprovedEvent{"2026-12-14",
                          "2026-12-27",
                          "times rounded to 15 minutes",
                          {{"12", 8025, "ab01"}, {"7", 0, "e3b0"}}},
      kNobody, "checked",
      R"("from":"2026-12-14","to":"2026-12-27","rules":"times rounded to 15 minutes",)"
      R"("employees":[{"number":"12","hundredths":8025,"sha256":"ab01"},)"
      R"({"number":"7","hundredths":0,"sha256":"e3b0"}],"reason":"checked")");
  add(PeriodReopenedEvent{"2026-12-14", "2026-12-27"}, kNobody, "late fix",
      R"("from":"2026-12-14","to":"2026-12-27","reason":"late fix")");
  return samples;
}

const std::vector<Sample>& Samples() {
  // Built on the first call and kept, so the two passes of the test, writing and reading, go over
  // the same list and can match a line to its sample by index.
  static const std::vector<Sample> kSamples = MakeSamples();
  return kSamples;
}

TEST(Events, EveryKindGoesThroughTheAppenderAndTheReaderUnchanged) {
  ScratchDir scratch("events");
  std::filesystem::create_directory(JournalDir(scratch.path()));
  JournalWriter writer(scratch.path(), "desk", "desk");
  ClockReading at = MakeReading(2026, 12, 31, 22, 0, 5);
  // One hour ahead of UTC: 22:00:05 local is 21:00:05 UTC, which is the 1798750805 expected of
  // every event read back.
  at.utc_offset_seconds = 3600;
  for (const Sample& s : Samples()) {
    // The writer numbers lines from 1, so sample i becomes seq i + 1. A failed append must end the
    // test here, as every later line would be compared with the wrong sample.
    ASSERT_EQ(writer.Append(at, s.subject, s.body, s.reason).status, AppendStatus::kWritten);
  }
  JournalReader reader(writer.File());
  // Declared outside the loop so that the count can be compared with the number of samples
  // afterwards. Otherwise a reader that stopped early would pass unnoticed.
  std::size_t i = 0;
  for (JournalLine line; reader.Next(line); ++i) {
    ASSERT_LT(i, Samples().size());
    const Sample& s = Samples()[i];
    SCOPED_TRACE(line.text);
    const auto number = s.subject.number ? "\"" + *s.subject.number + "\"" : "null";
    const auto record = s.subject.record ? std::to_string(*s.subject.record) : "null";
    // The text is compared and not the parsed object, because parsing would hide a change in the
    // order of members. It is cut before the hash, which depends on all lines before it.
    EXPECT_EQ(line.text.substr(0, line.text.find(",\"hash\":")),
              "{\"seq\":" + std::to_string(i + 1) +
                  R"(,"at":"2026-12-31T22:00:05+01:00","by":"desk","event":")" +
                  std::string(EventName(s.body)) + "\",\"number\":" + number +
                  ",\"record\":" + record + (s.members.empty() ? "" : ",") + s.members);
    // The way back: the parsed line must give the same body, subject and reason that went into the
    // writer. The assertion stops the test before an empty result is dereferenced.
    const EventRead read = ReadEvent(line.event);
    ASSERT_TRUE(read.event) << read.refusal;
    EXPECT_EQ(read.event->body, s.body);
    EXPECT_EQ(read.event->subject, s.subject);
    EXPECT_EQ(read.event->reason, s.reason);
    EXPECT_EQ(read.event->seq, i + 1);
    EXPECT_EQ(read.event->by, "desk");
    EXPECT_EQ(read.event->at_text, "2026-12-31T22:00:05+01:00");
    EXPECT_EQ(read.event->at.utc_seconds, 1798750805);
  }
  EXPECT_EQ(i, Samples().size());
  // No faults means that the hash chain held over every kind of line, also those with null or
  // nested members.
  EXPECT_TRUE(reader.Faults().empty());
}

// A journal may hold kinds this reader has no type for. Such a line is not refused: its head is
// still checked and read, its name is kept in OtherEvent, and its own members, here `slot`, raise
// no objection.
TEST(Events, AnEventOfAKindNotKnownHereIsReadByItsName) {
  const EventRead read = ReadEvent(nlohmann::json::parse(
      R"({"seq":1,"at":"2026-12-31T22:00:05+01:00","by":"desk","event":"overtime-approve",)"
      R"("number":"12","record":0,"slot":3})"));
  ASSERT_TRUE(read.event) << read.refusal;
  EXPECT_EQ(read.event->body, EventBody{OtherEvent{"overtime-approve"}});
  EXPECT_EQ(EventName(read.event->body), "overtime-approve");
}

TEST(Events, TheReaderRefusesALineWhoseMembersAreMissingOrOfTheWrongKind) {
  // A valid seq, at and by without the opening brace. Each case adds the brace and its own
  // remainder, so that the one thing wrong with the line comes after this part.
  const std::string head = R"("seq":1,"at":"2026-12-31T22:00:05+01:00","by":"desk",)";
  // The head is checked before the event's own members, and in order: the line with a negative seq
  // lacks `by` as well and is still refused for its seq, and the one whose `by` is a number lacks
  // an event but is refused for `by`. A new check placed earlier would change these refusals.
  const struct {
    const char* name;
    std::string line;
    const char* refusal;
  } kCases[] = {
      {"no object", "[1,2]", "not a JSON object"},
      {"no seq", R"({"at":"2026-12-31T22:00:05+01:00","by":"d","event":"demo"})", "no seq"},
      {"negative seq", R"({"seq":-1,"at":"2026-12-31T22:00:05+01:00"})", "no seq"},
      {"at without offset", R"({"seq":1,"at":"2026-12-31T22:00:05","by":"d"})",
       "at is not a local date"},
      {"at not a date", R"({"seq":1,"at":"2026-02-30T22:00:05+01:00","by":"d"})",
       "at is not a local date"},
      {"by a number", R"({"seq":1,"at":"2026-12-31T22:00:05+01:00","by":3})", "no by"},
      {"no event", "{" + head + R"("number":null,"record":null})", "no event"},
      {"number a number", "{" + head + R"("event":"demo","number":12,"record":null})", "no number"},
      {"no record", "{" + head + R"("event":"demo","number":null})", "no record"},
      {"record negative", "{" + head + R"("event":"demo","number":null,"record":-1})", "no record"},
      {"reason a number",
       "{" + head + R"("event":"refused","number":"1","record":0,"why":"x",)" + R"("reason":5})",
       "reason is not a text"},
      {"clock-out without slot",
       "{" + head +
           R"("event":"clock-out","number":"1","record":0,"day":3,)"
           R"("in":{"hour":7,"hundredths":0},"out":{"hour":8,"hundredths":0},"zone":1})",
       "a clock-out event whose members are missing or of the wrong kind"},
      {"clock-in time as text",
       "{" + head + R"("event":"clock-in","number":"1","record":0,"zone":1,"in":"07:30"})",
       "a clock-in event whose members"},
      {"clock-in hundredths as text",
       "{" + head +
           R"("event":"clock-in","number":"1","record":0,"zone":1,)"
           R"("in":{"hour":7,"hundredths":"50"}})",
       "a clock-in event whose members"},
      {"failed of negative", "{" + head + R"("event":"failed","number":"1","record":0,"of":-2})",
       "a failed event whose members"},
      {"edit change without new",
       "{" + head + R"("event":"edit","number":"1","record":0,"changes":[{"field":"first",)" +
           R"("old":"A"}]})",
       "an edit event"},
      {"compact kept negative",
       "{" + head + R"("event":"compact","number":null,"record":null,"kept":[0,-1]})",
       "a compact event whose members"},
      {"init zones a text",
       "{" + head +
           R"("event":"init","number":null,"record":null,"employee.dat":"kept",)"
           R"("tcinit.dat":"kept","zones":"A"})",
       "an init event"},
      {"journal-start baseline a number",
       "{" + head + R"("event":"journal-start","number":null,"record":null,"records":1,)" +
           R"("baseline":7})",
       "a journal-start event whose members"},
      {"missed-clock-out without hours_open",
       "{" + head +
           R"("event":"missed-clock-out","number":"1","record":0,"clock_in_at":null,"zone":1,)"
           R"("in":{"hour":8,"hundredths":0}})",
       "a missed-clock-out event whose members"},
      {"missed-clock-out clock_in_at a number",
       "{" + head +
           R"("event":"missed-clock-out","number":"1","record":0,"clock_in_at":5,"zone":1,)"
           R"("in":{"hour":8,"hundredths":0},"hours_open":null})",
       "a missed-clock-out event whose members"},
      {"shift-change without old",
       "{" + head +
           R"("event":"shift-change","number":"1","record":0,"day":3,"date":"2026-01-03",)"
           R"("slot":0,"new":{"in":{"hour":8,"hundredths":0},"out":{"hour":9,"hundredths":0},)"
           R"("zone":1}})",
       "a shift-change event whose members"},
      {"shift-delete pair without zone",
       "{" + head +
           R"("event":"shift-delete","number":"1","record":0,"day":3,"date":"2026-01-03",)"
           R"("slot":0,"old":{"in":{"hour":8,"hundredths":0},"out":{"hour":9,"hundredths":0}}})",
       "a shift-delete event whose members"},
      {"shift-add resolves a number",
       "{" + head +
           R"("event":"shift-add","number":"1","record":0,"day":3,"date":"2026-01-03","slot":0,)"
           R"("new":{"in":{"hour":8,"hundredths":0},"out":{"hour":9,"hundredths":0},"zone":1},)"
           R"("resolves":4})",
       "a shift-add event whose members"},
      {"dismiss without exception", "{" + head + R"("event":"dismiss","number":"1","record":0})",
       "a dismiss event"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Each case has to be well-formed JSON, since parse throws on anything else. What is tested is
    // the refusal of members, not of syntax.
    const EventRead read = ReadEvent(nlohmann::json::parse(c.line));
    EXPECT_FALSE(read.event);
    // `refusal` need only occur somewhere in the message, so most cases give just enough of it to
    // tell which check refused the line.
    EXPECT_NE(read.refusal.find(c.refusal), std::string::npos) << read.refusal;
  }
}

}  // namespace
}  // namespace ferrow
