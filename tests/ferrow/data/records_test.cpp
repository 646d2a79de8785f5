/*
 * Checks the byte layout of employee and zone records, the decoding and encoding of their fields,
 * and the files that hold them. The layout and field tests work on buffers in memory, often filled
 * with a marker byte so that a stray read or write shows. The file tests run on a scratch
 * directory: they compare the whole file before and after a write, cut writes short at every byte,
 * and read past partial tails. The lock tests open one file twice, since locks taken through
 * separate opens conflict even within a process. Matching typed numbers against the stored field
 * closes the set.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

#include "ferrow/data/employee_file.h"
#include "ferrow/data/record_layout.h"
#include "ferrow/data/zone_file.h"
#include "tests/support/blocked_thread.h"
#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

// The generator's output is fixed for a given seed, so a failure repeats with the same bytes.
// Varied contents make a misplaced copy or write visible where zeros would hide it.
Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// A private directory per test, removed afterwards.
class RecordFileTest : public testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const Bytes& bytes) {
    const auto path = dir_ / name;
    WriteBytes(path, bytes);
    return path;
  }
  // Throws when the file cannot be opened, because a fatal assertion is not possible in a function
  // that returns a value; the test then fails with the path and the system's reason.
  EmployeeFile OpenFile(const std::filesystem::path& path,
                        EmployeeFile::Access access = EmployeeFile::Access::kReadWrite) {
    std::error_code ec;
    auto file = EmployeeFile::Open(path, access, ec);
    if (!file) throw std::runtime_error("cannot open " + path.string() + ": " + ec.message());
    return std::move(*file);
  }

  // Must stay declared before dir_: members are initialised in this order, and dir_ takes its path
  // from here.
  ScratchDir scratch_{"records"};
  const std::filesystem::path dir_ = scratch_.path();
};

TEST(RecordLayout, PunchTablesStartAndEndOnTheirFields) {
  const struct {
    // Slots count from 0 and days from 1. The last row ties slot 9 on day 366 to the start of the
    // following field, so the tables leave neither a gap nor an overlap there.
    int slot, day;
    std::size_t pair, zone;
  } kCases[] = {
      {0, 1, 291, 18591},
      {0, 2, 296, 18592},
      {1, 1, 291 + 1830, 18591 + 366},
      {9, 366, rec::kTimezone.offset - kPunchPairSize, rec::kReserved.offset - 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "slot " << c.slot << " day " << c.day);
    EXPECT_EQ(PunchPairOffset(c.slot, c.day), c.pair);
    EXPECT_EQ(PairZoneOffset(c.slot, c.day), c.zone);
    // A slot's pairs take 366 times 5, that is 1830 bytes, and its zones 366. The bases 286 and
    // 18590 lie one entry before the first because days start at 1: 286 + 5 is 291.
    EXPECT_EQ(PunchPairOffset(c.slot, c.day), 286 + 1830 * c.slot + 5 * c.day);
    EXPECT_EQ(PairZoneOffset(c.slot, c.day), 18590 + 366 * c.slot + c.day);
  }
  EXPECT_EQ(ZoneNameField(1).offset, 21u);
  // Ten names of 21 bytes each, a length byte and 20 characters, starting at 21: the tenth starts
  // at 210 and ends at 231.
  EXPECT_EQ(ZoneNameField(10).offset + ZoneNameField(10).size, 231u);
}

TEST(RecordLayout, FreePairZones) {
  // Two values mean free, 0 and 255; the neighbours 1 and 254 guard both edges.
  EXPECT_TRUE(PairZoneIsFree(0));
  EXPECT_TRUE(PairZoneIsFree(255));
  EXPECT_FALSE(PairZoneIsFree(1));
  EXPECT_FALSE(PairZoneIsFree(254));
}

// The clock-in as stored: what WriteClockIn stamps reads back whole, bytes 225..228 only, and
// a cleared or damaged status byte is read as it is.
TEST(RecordLayout, ClockInReadsBackAsStored) {
  Record record{};
  // A marker in every byte, so that a write beyond the four clock-in bytes shows at the neighbour
  // on either side.
  record.fill(0xAB);
  WriteClockIn(record, {.zone = 3, .hour = 22, .hundredths = 50});
  EXPECT_EQ(ReadClockIn(record), (ClockInFields{3, 22, 50, kStatusClockedIn}));
  EXPECT_TRUE(ReadClockIn(record).IsOpen());
  EXPECT_EQ(record[kClockInOffset - 1], 0xAB);
  EXPECT_EQ(record[kClockInOffset + kClockInSize], 0xAB);
  record[rec::kStatus.offset] = 7;  // not a value the station writes
  EXPECT_EQ(ReadClockIn(record).status, 7);
  EXPECT_NE(ReadClockIn(record), (ClockInFields{3, 22, 50, kStatusClockedIn}));
  ClearClockIn(record);
  EXPECT_FALSE(ReadClockIn(record).IsOpen());
  EXPECT_EQ(ReadClockIn(record), (ClockInFields{0, 0, 0, 0}));
}

TEST(Records, ZeroTerminatedTextCopiesACountUpToAZero) {
  // Seven bytes, so the starts 7 and 100 in the rows lie at and beyond the end and must give an
  // empty text instead of reading outside.
  const Bytes b = {'x', 'A', 'n', 'n', 0, 'B', 'o'};
  const struct {
    std::size_t start, count;
    const char* expected;
  } kCases[] = {
      {1, 0, ""},   {1, 3, "Ann"}, {1, 6, "Ann"},  // ends at the zero byte
      {5, 2, "Bo"}, {5, 9, "Bo"},                  // ends with the buffer
      {7, 3, ""},   {100, 3, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.start << "," << c.count);
    EXPECT_EQ(ZeroTerminatedText(b, c.start, c.count), c.expected);
  }
}

TEST(Records, DecodeEmployeeReadsNoFurtherThanEachField) {
  const struct {
    std::uint8_t first_length, last_length;
    std::size_t first, last;  // expected lengths
  } kCases[] = {
      {0, 5, 0, 5},
      {3, 0, 3, 0},
      {20, 20, 20, 20},
      {21, 255, 20, 20},  // over capacity: read as the capacity
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << int{c.first_length} << "," << int{c.last_length});
    Record r{};
    std::fill_n(r.begin() + 1, 20, 'F');
    std::fill_n(r.begin() + 22, 20, 'L');
    r[0] = c.first_length;
    r[21] = c.last_length;
    // A last name read by its length byte of 255 would run into this byte; the decoded text has to
    // stop before it at 20 characters.
    r[42] = 'S';  // the byte after the last name
    const DecodedEmployee e = DecodeEmployee(r);
    EXPECT_EQ(e.first, std::string(c.first, 'F'));
    EXPECT_EQ(e.last, std::string(c.last, 'L'));
  }
}

TEST(Records, DecodeEmployeeNumberFlagsAndStatus) {
  Record r{};
  r[82] = 2;  // the number field holds all five bytes whatever its length byte says
  const char number[] = "12abc";
  std::copy_n(number, 5, r.begin() + 83);
  for (int z = 0; z < 10; ++z) r[214 + z] = static_cast<std::uint8_t>(z % 3);
  r[225] = 2;
  const DecodedEmployee e = DecodeEmployee(r);
  EXPECT_EQ(e.empnumber, "12abc");
  // The same five bytes have two readings: the decoded employee carries them all, while the text
  // functions obey the length byte, limited to the capacity of 5.
  EXPECT_EQ(TextLength(r, rec::kEmpnumber), 2u);
  EXPECT_EQ(DecodeText(r, rec::kEmpnumber), "12");
  for (int z = 0; z < 10; ++z) EXPECT_EQ(e.flag[z], z % 3);
  EXPECT_EQ(e.status, 2);
  r[82] = 200;
  EXPECT_EQ(TextLength(r, rec::kEmpnumber), 5u);
}

TEST(Records, DecodeOfAShortBufferStopsAtItsEnd) {
  // The length byte promises 10 characters and only 3 follow, so the name ends with the buffer;
  // fields wholly beyond it decode as empty or 0.
  const Bytes b = {10, 'A', 'n', 'n'};
  const DecodedEmployee e = DecodeEmployee(b);
  EXPECT_EQ(e.first, "Ann");
  EXPECT_EQ(e.last, "");
  EXPECT_EQ(e.status, 0);
  // Zone 1 has its length byte at 21, here 5, and its characters at 22 to 26, just inside the 30
  // bytes.
  EXPECT_EQ(DecodeZoneNames(Bytes(30, 5)).zone[0], std::string(5, '\5'));
}

TEST(Records, EncodeTextKeepsTheBytesAfterTheValue) {
  Record r{};
  std::fill(r.begin(), r.end(), 0xAA);
  ASSERT_TRUE(EncodeText(r, rec::kLast, "Li"));
  EXPECT_EQ(r[21], 2);
  EXPECT_EQ(r[22], 'L');
  EXPECT_EQ(r[23], 'i');
  for (std::size_t i = 24; i < kRecordSize; ++i) ASSERT_EQ(r[i], 0xAA) << i;
  for (std::size_t i = 0; i < 21; ++i) ASSERT_EQ(r[i], 0xAA) << i;
  EXPECT_EQ(DecodeText(r, rec::kLast), "Li");
  const Record before = r;
  // 21 characters exceed the capacity of 20. The text is refused whole, not cut, and the record
  // stays untouched.
  EXPECT_FALSE(EncodeText(r, rec::kLast, std::string(21, 'x')));
  EXPECT_EQ(r, before);
}

TEST(Records, ZoneNames) {
  ZoneRecord zone_record{};
  for (int z = 1; z <= 10; ++z) {
    const std::string name = "Zone" + std::to_string(z);
    ASSERT_TRUE(EncodeText(zone_record, ZoneNameField(z), name));
  }
  // Zone z has its length byte at 21 * z.
  zone_record[21 * 4] = 0;    // zone 4 empty
  zone_record[21 * 7] = 250;  // zone 7 over capacity: its 20 bytes, not zone 8's length byte
  // "Zone7" fills bytes 1 to 5 of the field, so these 15 complete its 20 characters and stop right
  // before zone 8's length byte.
  std::fill_n(zone_record.begin() + 21 * 7 + 6, 15, 'x');
  const DecodedZoneNames names = DecodeZoneNames(zone_record);
  EXPECT_EQ(names.zone[0], "Zone1");
  EXPECT_EQ(names.zone[3], "");
  EXPECT_EQ(names.zone[6], "Zone7" + std::string(15, 'x'));
  EXPECT_EQ(names.zone[7], "Zone8");
  EXPECT_EQ(names.zone[9], "Zone10");
}

TEST_F(RecordFileTest, ShortTcinitLeavesTheRestOfTheZoneRecord) {
  ZoneRecord zone_record{};
  ASSERT_TRUE(EncodeText(zone_record, ZoneNameField(1), "Old one"));
  ASSERT_TRUE(EncodeText(zone_record, ZoneNameField(5), "Old five"));
  Bytes file(100, 0);  // zones 1 to 3 and the length byte of zone 4
  ZoneRecord fresh{};
  ASSERT_TRUE(EncodeText(fresh, ZoneNameField(1), "Warehouse"));
  std::copy_n(fresh.begin(), file.size(), file.begin());
  // A short file is no error. Zone 5 starts at byte 105, beyond the 100 read, so the name held
  // before the call survives.
  EXPECT_FALSE(ReadZoneRecord(Write("tcinit.dat", file), zone_record));
  const DecodedZoneNames names = DecodeZoneNames(zone_record);
  EXPECT_EQ(names.zone[0], "Warehouse");
  EXPECT_EQ(names.zone[4], "Old five");
}

TEST_F(RecordFileTest, TcinitReadsOnlyItsFirstBytes) {
  Bytes file = RandomBytes(5000, 3);
  ZoneRecord zone_record{};
  EXPECT_FALSE(ReadZoneRecord(Write("tcinit.dat", file), zone_record));
  EXPECT_TRUE(std::equal(zone_record.begin(), zone_record.end(), file.begin()));
}

TEST_F(RecordFileTest, MissingTcinitLeavesTheZoneRecordAndSaysSo) {
  ZoneRecord zone_record{};
  zone_record[21] = 3;
  const ZoneRecord before = zone_record;
  EXPECT_EQ(ReadZoneRecord(dir_ / "tcinit.dat", zone_record), std::errc::no_such_file_or_directory);
  EXPECT_EQ(zone_record, before);
  EXPECT_TRUE(ReadZoneRecord(dir_, zone_record));  // a directory reads as an error
  EXPECT_EQ(zone_record, before);
}

TEST_F(RecordFileTest, RewriteChangesOnlyTheIntendedBytes) {
  const Bytes original = RandomBytes(3 * kRecordSize, 11);
  const auto path = Write("employee.dat", original);
  EmployeeFile file = OpenFile(path);
  Record buf{};
  ASSERT_EQ(file.ReadNext(buf).status, ReadStatus::kRecord);
  // The second read yields index 1, the middle of three records, so a write that strays to either
  // side hits a neighbour and is seen.
  const RecordRead r = file.ReadNext(buf);
  ASSERT_EQ(r.status, ReadStatus::kRecord);
  ASSERT_EQ(r.index, 1u);
  ASSERT_TRUE(std::equal(buf.begin(), buf.end(), original.begin() + kRecordSize));

  // A clock-out's changes: one punch pair, its zone, the open clock-in cleared.
  const std::size_t pair = PunchPairOffset(3, 200);
  const std::size_t zone = PairZoneOffset(3, 200);
  const std::uint8_t punched[] = {rec::kPairLengthValue, 8, 5, 16, 50};
  std::copy(std::begin(punched), std::end(punched), buf.begin() + pair);
  buf[zone] = 4;
  for (const Field& f : {rec::kStatus, rec::kZone, rec::kTimeinHundredths, rec::kTimeinHour})
    buf[f.offset] = 0;
  ASSERT_FALSE(file.RewriteRecord(1, buf));

  const Bytes after = ReadBytes(path);
  ASSERT_EQ(after.size(), original.size());
  // Walks the whole file, not just the record: byte i belongs to record i / kRecordSize, and only
  // the pair, its zone and bytes 225 to 228 of record 1 may differ.
  for (std::size_t i = 0; i < after.size(); ++i) {
    const std::size_t in_record = i % kRecordSize;
    const bool intended =
        i / kRecordSize == 1 && ((in_record >= pair && in_record < pair + 5) || in_record == zone ||
                                 (in_record >= 225 && in_record <= 228));
    if (!intended) {
      ASSERT_EQ(after[i], original[i]) << "byte " << i;
    }
  }
  EXPECT_TRUE(std::equal(buf.begin(), buf.end(), after.begin() + kRecordSize));

  Record again{};
  ASSERT_EQ(file.ReadRecord(1, again).status, ReadStatus::kRecord);
  EXPECT_EQ(again, buf);
}

TEST_F(RecordFileTest, RangeWriteCutShortLeavesExactlyAPrefixOfItsSteps) {
  const Bytes original = RandomBytes(2 * kRecordSize, 12);
  Record changed;
  // The complement differs from the original in every byte, so each byte written is visible; a
  // random value could equal the old one and hide a write.
  for (std::size_t i = 0; i < kRecordSize; ++i)
    changed[i] = static_cast<std::uint8_t>(~original[kRecordSize + i]);
  // Steps out of file order, so that a write in the wrong order shows.
  const RecordRange steps[] = {{PunchPairOffset(2, 9), 5}, {PairZoneOffset(2, 9), 1}, {225, 4}};
  // The steps make 5 + 1 + 4 = 10 bytes, and the loop below tries every cut from 0 to 10, the last
  // being the write that succeeds.
  std::vector<std::size_t> order;  // record offsets in the order they must be written
  for (const RecordRange& r : steps)
    for (std::size_t i = 0; i < r.size; ++i) order.push_back(r.offset + i);

  for (std::size_t budget = 0; budget <= order.size(); ++budget) {
    SCOPED_TRACE(testing::Message() << budget << " bytes written");
    // A fresh file for each budget, or the bytes of earlier rounds would still be there.
    const auto path = Write("employee.dat", original);
    EmployeeFile file = OpenFile(path);
    file.FailWritesAfter(budget);
    const std::error_code ec = file.WriteRecordRanges(1, changed, steps);
    EXPECT_EQ(ec == std::errc::no_space_on_device, budget < order.size()) << ec.message();
    Bytes expected = original;
    // With a budget of 6 the pair and its zone are on disk and the clock-in is still the old one:
    // a crash in between can leave a punch beside an open clock-in, but no cleared clock-in
    // without its punch.
    for (std::size_t i = 0; i < budget; ++i) expected[kRecordSize + order[i]] = changed[order[i]];
    EXPECT_EQ(ReadBytes(path), expected);
  }
}

TEST_F(RecordFileTest, RangeWriteRefusesWhatLeavesTheRecordOrTheFile) {
  const Bytes original = RandomBytes(kRecordSize + 100, 13);  // one record and a partial tail
  const auto path = Write("employee.dat", original);
  EmployeeFile file = OpenFile(path);
  Record r{};
  const RecordRange inside[] = {{225, 4}};
  // The first range is valid and the second ends one byte past the record. All ranges must
  // therefore be checked before the first is written.
  const RecordRange past_end[] = {{225, 4}, {kRecordSize - 2, 3}};
  // Index 1 has only 100 bytes in the file, so it is not a record that can be written.
  EXPECT_EQ(file.WriteRecordRanges(1, r, inside), std::errc::invalid_argument);
  EXPECT_EQ(file.WriteRecordRanges(0, r, past_end), std::errc::invalid_argument);
  EXPECT_EQ(ReadBytes(path), original) << "a refused write writes no step";
}

TEST_F(RecordFileTest, PartialTailIsReadAsSuchAndNeverRewritten) {
  Bytes original = RandomBytes(2 * kRecordSize + 100, 5);
  const auto path = Write("employee.dat", original);
  EmployeeFile file = OpenFile(path);
  Record buf{};
  // The partial tail takes an index of its own, 2, and the end then reports 3 however often it is
  // read.
  const struct {
    ReadStatus status;
    std::size_t index, bytes;
  } kReads[] = {{ReadStatus::kRecord, 0, kRecordSize},
                {ReadStatus::kRecord, 1, kRecordSize},
                {ReadStatus::kPartial, 2, 100},
                {ReadStatus::kEnd, 3, 0},
                {ReadStatus::kEnd, 3, 0}};
  for (const auto& expected : kReads) {
    SCOPED_TRACE(expected.index);
    const RecordRead r = file.ReadNext(buf);
    EXPECT_EQ(r.status, expected.status);
    EXPECT_EQ(r.index, expected.index);
    EXPECT_EQ(r.bytes, expected.bytes);
    EXPECT_FALSE(r.error);
  }
  const RecordCount count = file.CountRecords();
  EXPECT_EQ(count.whole, 2u);
  EXPECT_EQ(count.tail_bytes, 100u);

  // Writing a whole record over the tail would make the file longer, so a rewrite takes only
  // indexes of whole records.
  EXPECT_EQ(file.RewriteRecord(2, buf), std::errc::invalid_argument);
  EXPECT_EQ(file.RewriteRecord(3, buf), std::errc::invalid_argument);
  EXPECT_EQ(ReadBytes(path), original);

  file.Rewind();
  EXPECT_EQ(file.ReadNext(buf).index, 0u);
}

TEST_F(RecordFileTest, EmptyFileEndsAtOnce) {
  EmployeeFile file = OpenFile(Write("employee.dat", {}));
  Record buf{};
  EXPECT_EQ(file.ReadNext(buf).status, ReadStatus::kEnd);
  EXPECT_EQ(file.CountRecords().whole, 0u);
}

TEST_F(RecordFileTest, ReadWindowAtAnOffset) {
  const Bytes original = RandomBytes(2 * kRecordSize, 9);
  EmployeeFile file = OpenFile(Write("employee.dat", original), EmployeeFile::Access::kReadOnly);
  std::array<std::uint8_t, rec::kEmpnumber.size> window{};
  const ByteRead r = file.ReadAt(kRecordSize + rec::kEmpnumber.offset, window);
  EXPECT_EQ(r.bytes, window.size());
  EXPECT_TRUE(std::equal(window.begin(), window.end(),
                         original.begin() + kRecordSize + rec::kEmpnumber.offset));
  // A window that crosses the end gives the bytes there are, and one that starts beyond it gives
  // 0.
  EXPECT_EQ(file.ReadAt(2 * kRecordSize - 2, window).bytes, 2u);
  EXPECT_EQ(file.ReadAt(5 * kRecordSize, window).bytes, 0u);
}

TEST_F(RecordFileTest, OpenAndIoFailuresAreReported) {
  std::error_code ec;
  EXPECT_FALSE(EmployeeFile::Open(dir_ / "employee.dat", EmployeeFile::Access::kReadWrite, ec));
  EXPECT_EQ(ec, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "employee.dat"));  // never created

  // What is not a regular file is refused by its kind, a FIFO without waiting for a writer.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const struct {
    std::filesystem::path path;
    FileKindError kind;
    const char* says;
  } kCases[] = {
      {dir_, FileKindError::kDirectory, "it is a directory, not a data file"},
      {dir_ / "fifo", FileKindError::kFifo, "it is a FIFO (named pipe), not a data file"},
      {"/dev/null", FileKindError::kDevice, "it is a device, not a data file"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_FALSE(EmployeeFile::Open(c.path, EmployeeFile::Access::kReadOnly, ec));
    EXPECT_EQ(ec, FileKindErrorCode(c.kind));
    EXPECT_EQ(ec.message(), c.says);
    // Zone files are refused by the same kinds with the same codes as employee files.
    ZoneRecord zone_record{};
    EXPECT_EQ(ReadZoneRecord(c.path, zone_record), FileKindErrorCode(c.kind));
  }
  Record buf{};

  const Bytes original = RandomBytes(kRecordSize, 2);
  const auto path = Write("employee.dat", original);
  EmployeeFile read_only = OpenFile(path, EmployeeFile::Access::kReadOnly);
  ASSERT_EQ(read_only.ReadNext(buf).status, ReadStatus::kRecord);
  // Flips a bit so that a write that got through would change the file; writing back the bytes
  // just read would prove nothing.
  buf[225] = buf[225] ^ 1;
  EXPECT_TRUE(read_only.RewriteRecord(0, buf));  // not open for writing
  EXPECT_EQ(ReadBytes(path), original);
}

TEST_F(RecordFileTest, TimedLockWaitGivesUpOrGetsTheLockWhenFreed) {
  const auto path = Write("employee.dat", RandomBytes(2 * kRecordSize, 4));
  EmployeeFile holder = OpenFile(path);
  EmployeeFile waiter = OpenFile(path);
  std::error_code ec;
  std::optional<RangeLock> held = holder.LockRecord(1, ec);
  ASSERT_TRUE(held) << ec.message();

  // A wait of 0 is a single try. The whole-file lock must time out as well, because the held
  // record lies within its range.
  for (auto wait : {std::chrono::milliseconds(0), std::chrono::milliseconds(20)}) {
    EXPECT_FALSE(waiter.LockRecordWithin(1, wait, ec));
    EXPECT_EQ(ec, std::errc::timed_out);
    EXPECT_FALSE(waiter.LockFileWithin(wait, ec));
    EXPECT_EQ(ec, std::errc::timed_out);
  }
  EXPECT_TRUE(waiter.LockRecordWithin(0, std::chrono::milliseconds(0), ec)) << "another record";

  // Released from a second thread because this one is blocked in the wait. The minute allowed
  // below is only a ceiling, so that a slow machine does not fail the test.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    held.reset();
  });
  EXPECT_TRUE(waiter.LockRecordWithin(1, std::chrono::minutes(1), ec)) << ec.message();
  // The thread uses held by reference and must be joined before the test ends. The check above is
  // therefore not a fatal one: returning early would destroy a running thread and terminate the
  // program.
  release.join();
}

TEST_F(RecordFileTest, RecordLocksConflictBetweenFileDescriptions) {
  const auto path = Write("employee.dat", Bytes(3 * kRecordSize, 0));
  EmployeeFile a = OpenFile(path);
  EmployeeFile b = OpenFile(path);
  std::error_code ec;
  auto held = a.LockRecord(1, ec);
  ASSERT_TRUE(held) << ec.message();

  EXPECT_FALSE(b.LockRecord(1, ec, LockWait::kTry));
  // POSIX lets fcntl report a lock held elsewhere with either of these errors.
  EXPECT_TRUE(ec == std::errc::resource_unavailable_try_again || ec == std::errc::permission_denied)
      << ec.message();
  EXPECT_FALSE(b.LockRecord(1, ec, LockWait::kTry, LockKind::kShared));
  EXPECT_FALSE(b.LockFile(ec, LockWait::kTry));
  // The returned guard is a temporary, so this lock is released again at the end of the statement.
  EXPECT_TRUE(b.LockRecord(0, ec, LockWait::kTry)) << ec.message();  // neighbours are free
  EXPECT_TRUE(b.LockRecord(2, ec, LockWait::kTry)) << ec.message();

  held->Release();
  EXPECT_TRUE(b.LockRecord(1, ec, LockWait::kTry)) << ec.message();
}

TEST_F(RecordFileTest, WholeFileLockMakesARecordLockWait) {
  const auto path = Write("employee.dat", Bytes(2 * kRecordSize, 0));
  EmployeeFile admin = OpenFile(path);
  EmployeeFile station = OpenFile(path);
  std::error_code ec;
  std::optional<RangeLock> whole = admin.LockFile(ec);
  ASSERT_TRUE(whole) << ec.message();

  // Written by the punching thread while the test reads it, hence atomic.
  std::atomic<bool> locked{false};
  ThreadId punch_id;
  std::thread punch([&] {
    punch_id.Publish();
    // An error code of its own, as sharing ec between the two threads would be a data race.
    std::error_code thread_ec;
    auto lock = station.LockRecord(1, thread_ec);
    locked = lock.has_value();
  });
  // Waits until the thread is really blocked in the lock call. Without this, locked could be false
  // merely because the thread had not started yet.
  EXPECT_TRUE(WaitUntilBlockedIn(punch_id.Wait(), SYS_fcntl)) << "the record lock did not wait";
  EXPECT_FALSE(locked);  // still waiting for the whole-file lock
  whole.reset();         // the guard releases it
  // Joining first makes the value read below final.
  punch.join();
  EXPECT_TRUE(locked);
}

TEST_F(RecordFileTest, SharedLocksCoexist) {
  const auto path = Write("employee.dat", Bytes(kRecordSize, 0));
  EmployeeFile a = OpenFile(path, EmployeeFile::Access::kReadOnly);
  EmployeeFile b = OpenFile(path, EmployeeFile::Access::kReadOnly);
  std::error_code ec;
  // A shared lock needs only read access, so files opened read-only can take it. The whole-file
  // lock overlaps record 0, and both are granted only because both are shared.
  auto first = a.LockFile(ec, LockWait::kTry, LockKind::kShared);
  ASSERT_TRUE(first) << ec.message();
  EXPECT_TRUE(b.LockRecord(0, ec, LockWait::kTry, LockKind::kShared)) << ec.message();
}

TEST(NumberMatches, TheTypedTextMustBeTheWholeNumber) {
  const struct {
    // Some refused rows pair characters that differ just in the bit that separates upper from
    // lower case, such as "@" and "`", "[" and "{", or a blank and a zero byte. A comparison that
    // ignored this bit for every character would wrongly match them.
    std::string_view typed;
    std::uint8_t length;
    std::string_view chars;  // the five character bytes
    bool match;
  } kCases[] = {
      {"12", 2, "12xyz", true},
      {"123", 2, "12345", false},  // no prefix match
      {"1", 2, "12345", false},
      {"ab7", 3, "AB7\0\0", true},
      {"AB7", 3, "ab7\0\0", true},
      {"aB7", 3, "Ab7zz", true},
      {"", 0, "\0\0\0\0\0", false},  // an empty number never matches
      {"1", 0, "1\0\0\0\0", false},
      {"", 3, "123\0\0", false},
      {"12345", 5, "12345", true},  // all five characters take part
      {"1234", 5, "12345", false},
      {"123456", 5, "12345", false},  // longer than any number
      {"12345", 9, "12345", true},    // a length byte over the capacity reads as 5
      {"1@", 2, "1`", false},         // only letters compare without case
      {"[", 1, "{", false},
      {"\x82", 1, "\x90", false},  // code page 437 e-acute and E-acute are other bytes
      {"e1", 2, "E1", true},
      {"1 ", 2, "1\0", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "typed \"" << c.typed << "\", length " << int{c.length});
    // The array starts with the length byte and is otherwise zero. This matters because a
    // string_view made from a literal ends at its first zero byte: "AB7\0\0" copies three
    // characters, and the last two bytes of the field come from here.
    std::array<std::uint8_t, 6> field{c.length};
    std::copy(c.chars.begin(), c.chars.end(), field.begin() + 1);
    EXPECT_EQ(NumberMatches(c.typed, field), c.match);
  }
}

}  // namespace
}  // namespace ferrow
