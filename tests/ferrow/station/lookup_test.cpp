// The lookup on real files in a private directory: the scan through io_uring, through the
// thread reads (also as the kernel refusing io_uring leaves it) and through reads of the page
// cache, and the memory of where each number was, against files changed between lookups the
// way ferrow-admin changes them.
#include "ferrow/station/lookup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "ferrow/data/employee_file.h"
#include "tests/support/record_builder.h"

namespace ferrow {
namespace {

// A record of random bytes holding `number` ("" for a number of length 0).
Record MakeRecord(const std::string& number, unsigned seed) {
  return RecordBuilder::Random(seed).Number(number).Build();
}

// `count` records numbered "N0", "N1", ... with the given numbers put in at their places.
std::vector<Record> Records(std::size_t count,
                            const std::vector<std::pair<std::size_t, std::string>>& put = {}) {
  std::vector<Record> records;
  for (std::size_t i = 0; i < count; ++i)
    records.push_back(MakeRecord("N" + std::to_string(i), static_cast<unsigned>(i)));
  for (const auto& [k, number] : put) EXPECT_TRUE(EncodeText(records[k], rec::kEmpnumber, number));
  return records;
}

// Writes the records, then `tail` more bytes of the record after the last.
void WriteRecords(const std::filesystem::path& path, const std::vector<Record>& records,
                  std::size_t tail = 0) {
  Bytes bytes = EmployeeFileBytes(records);
  const Record extra = MakeRecord("N9999", 99);
  bytes.insert(bytes.end(), extra.begin(), extra.begin() + static_cast<std::ptrdiff_t>(tail));
  WriteBytes(path, bytes);
}

void Overwrite(const std::filesystem::path& path, std::size_t k, const Record& r) {
  std::error_code ec;
  auto file = EmployeeFile::Open(path, EmployeeFile::Access::kReadWrite, ec);
  ASSERT_TRUE(file) << ec.message();
  ASSERT_FALSE(file->RewriteRecord(k, r));
}

struct Method {
  const char* name;
  LookupOptions options;
};

// A small window, so that the scans of the tests slide it over the file several times.
const Method kMethods[] = {
    {"io_uring", {.depth = 4, .allow_io_uring = true, .read_cached = false}},
    {"threads", {.depth = 4, .allow_io_uring = false, .read_cached = false}},
    {"page cache, then io_uring", {.depth = 4, .allow_io_uring = true, .read_cached = true}},
    {"default", {}},
};

class LookupTest : public testing::Test {
 protected:
  std::filesystem::path Path() const { return dir_.path() / "employee.dat"; }

  LookupResult Find(EmployeeLookup& lookup, const std::string& typed) {
    std::error_code ec;
    auto file = EmployeeFile::Open(Path(), EmployeeFile::Access::kReadOnly, ec);
    EXPECT_TRUE(file) << ec.message();
    if (!file) return {LookupStatus::kReadError, 0, ec};
    return lookup.Find(*file, typed, buf_);
  }

  ScratchDir dir_{"lookup"};
  Record buf_{};
};

TEST_F(LookupTest, FindsTheFirstMatchInFileOrderWhateverWayItReads) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::size_t tail;  // bytes of a partial record after them
    std::string typed;
    LookupStatus status;
    std::size_t index;  // of the record found
  };
  const Case kCases[] = {
      {"first record", Records(30), 0, "N0", LookupStatus::kFound, 0},
      {"last record, many windows on", Records(30), 0, "N29", LookupStatus::kFound, 29},
      {"letters without case", Records(30, {{13, "ab7"}}), 0, "AB7", LookupStatus::kFound, 13},
      {"the first of two", Records(30, {{6, "77"}, {21, "77"}}), 0, "77", LookupStatus::kFound, 6},
      {"past an empty number", Records(30, {{2, ""}, {9, "5"}}), 0, "5", LookupStatus::kFound, 9},
      {"missing", Records(30), 0, "X1", LookupStatus::kNotFound, 30},
      {"empty file", {}, 0, "N0", LookupStatus::kNotFound, 0},
      {"in a partial last record", Records(9), 5000, "N9999", LookupStatus::kNotFound, 9},
      {"the file ends in the number", Records(9), rec::kEmpnumber.offset + 4, "N9999",
       LookupStatus::kNotFound, 9},
  };
  for (const Method& m : kMethods) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(m.name) + ": " + c.what);
      WriteRecords(Path(), c.records, c.tail);
      EmployeeLookup lookup(m.options);
      const LookupResult r = Find(lookup, c.typed);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.index, c.index);
      if (c.status == LookupStatus::kFound) {
        EXPECT_EQ(buf_, c.records[c.index]);
      }
    }
  }
}

// Every read of the open file fails (its descriptor replaced by one opened for writing only),
// for a number the lookup remembers and for one it must scan for.
TEST_F(LookupTest, AFailedReadIsAReadErrorNotAMiss) {
  WriteRecords(Path(), Records(30));
  for (const Method& m : kMethods) {
    EmployeeLookup lookup(m.options);
    ASSERT_EQ(Find(lookup, "N5").status, LookupStatus::kFound);
    for (const char* typed : {"N5", "X1"}) {
      SCOPED_TRACE(std::string(m.name) + ", " + typed);
      std::error_code ec;
      auto file = EmployeeFile::Open(Path(), EmployeeFile::Access::kReadOnly, ec);
      ASSERT_TRUE(file) << ec.message();
      const int write_only = ::open(Path().c_str(), O_WRONLY | O_CLOEXEC);
      ASSERT_GE(write_only, 0);
      ASSERT_EQ(::dup2(write_only, file->Fd()), file->Fd());
      ::close(write_only);
      const LookupResult r = lookup.Find(*file, typed, buf_);
      EXPECT_EQ(r.status, LookupStatus::kReadError);
      EXPECT_EQ(r.error, std::errc::bad_file_descriptor);
    }
  }
}

// Makes the kernel refuse io_uring to the calling thread (and threads it starts), as a kernel
// with io_uring turned off or a container's system call filter does.
bool RefuseIoUringToThisThread() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_io_uring_setup, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(LookupTest, WhereTheKernelRefusesIoUringTheThreadsRead) {
  WriteRecords(Path(), Records(30, {{17, "4711"}}));
  const LookupOptions forced_queue{.depth = 4, .allow_io_uring = true, .read_cached = false};
  if (EmployeeLookup(forced_queue).Method() != ReadMethod::kIoUring)
    GTEST_SKIP() << "this kernel refuses io_uring to every program";

  bool refused = false;
  std::optional<ReadMethod> method;
  LookupResult found;
  std::thread refusing([&] {
    refused = RefuseIoUringToThisThread();
    EmployeeLookup lookup(forced_queue);
    method = lookup.Method();
    found = Find(lookup, "4711");
  });
  refusing.join();
  ASSERT_TRUE(refused);
  EXPECT_EQ(method, ReadMethod::kThreads);
  EXPECT_EQ(found.status, LookupStatus::kFound);
  EXPECT_EQ(found.index, 17U);
}

// The memory: a lookup that scans past every record, then changes to the file between lookups.
class RememberedTest : public LookupTest {
 protected:
  void SetUp() override {
    WriteRecords(Path(), Records(20, {{8, "77"}}));
    ASSERT_EQ(Find(lookup_, "77").index, 8U);
    ASSERT_EQ(Find(lookup_, "MISS").status, LookupStatus::kNotFound);  // passes every record
  }
  EmployeeLookup lookup_{{.depth = 4, .allow_io_uring = true, .read_cached = false}};
};

TEST_F(RememberedTest, TheRememberedRecordIsTakenWhileItHoldsTheNumber) {
  Overwrite(Path(), 2, MakeRecord("77", 1));  // a twin in front of it, made by an edit
  EXPECT_EQ(Find(lookup_, "77").index, 8U);   // no scan: the remembered record is read
  ASSERT_EQ(Find(lookup_, "MISS").status, LookupStatus::kNotFound);  // a scan passes the twin
  EXPECT_EQ(Find(lookup_, "77").index, 2U);  // and the first in file order is taken again
}

TEST_F(RememberedTest, AnotherNumberThereSendsTheLookupToTheScan) {
  Overwrite(Path(), 8, MakeRecord("N8", 2));
  Overwrite(Path(), 15, MakeRecord("77", 3));
  const LookupResult r = Find(lookup_, "77");
  EXPECT_EQ(r.status, LookupStatus::kFound);
  EXPECT_EQ(r.index, 15U);
  EXPECT_EQ(buf_, MakeRecord("77", 3));
}

TEST_F(RememberedTest, ARemovedEmployeeIsNotFoundAndANumberGivenAgainIs) {
  Record tombstone = MakeRecord("77", 4);
  tombstone[rec::kEmpnumber.offset] = 0;
  Overwrite(Path(), 8, tombstone);
  EXPECT_EQ(Find(lookup_, "77").status, LookupStatus::kNotFound);

  std::vector<Record> records = Records(20);
  records[8] = tombstone;
  records.push_back(MakeRecord("77", 5));  // added again, at the end
  WriteRecords(Path(), records);
  EXPECT_EQ(Find(lookup_, "77").index, 20U);
}

// A shorter file copied over it in place (a backup put back, say): its records moved down.
TEST_F(RememberedTest, RecordsMovedDownAreLearnedAfresh) {
  std::vector<Record> records = Records(20, {{8, "77"}, {9, "77"}});  // twins at 8 and 9
  WriteRecords(Path(), records);
  ASSERT_EQ(Find(lookup_, "MISS").status, LookupStatus::kNotFound);
  records.erase(records.begin() + 1);  // the twins move to 7 and 8
  WriteRecords(Path(), records);
  // Record 8 still holds the number, but it is the second twin now.
  EXPECT_EQ(Find(lookup_, "77").index, 7U);
}

TEST_F(RememberedTest, AFileRenamedOverTheOldOneIsLearnedAfresh) {
  const std::filesystem::path compacted = dir_.path() / "employee.new";
  WriteRecords(compacted, Records(20, {{3, "77"}, {8, "77"}}));
  std::filesystem::rename(compacted, Path());
  EXPECT_EQ(Find(lookup_, "77").index, 3U);
}

}  // namespace
}  // namespace ferrow
