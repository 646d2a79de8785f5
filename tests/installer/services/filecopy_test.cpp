// CopyOneFile over the in-memory DOS: the result codes, what is left on the target, that no
// handle stays open, and the run-time error stop for failed reads, writes and closes.
#include "installer/services/filecopy.h"

#include <gtest/gtest.h>

#include <string>

#include "installer/runtime/runtime_error.h"
#include "tests/support/fake_dos.h"

namespace installer::services {
namespace {

using dos::DriveKind;
using dos::FakeOp;

constexpr const char* kSource = "A:\\PROG.EXE";
constexpr const char* kTarget = "C:\\APPS\\PROG.EXE";
// Where the copy is written until it is whole.
constexpr const char* kTemporary = "C:\\APPS\\~INST000.TMP";

// A floppy A holding the source files and a fixed drive C with the target directory.
class CopyOneFileTest : public ::testing::Test {
 protected:
  // CopyOneFile makes no directories, so the target's has to exist before a copy into it can
  // succeed.
  CopyOneFileTest() {
    dos_.AddDrive('A', DriveKind::kFloppy1440K);
    dos_.AddDrive('C', DriveKind::kFixed);
    dos_.AddDirectory("C:\\APPS");
  }

  static std::string Pattern(std::size_t size) {
    std::string data(size, '\0');
    // 7 * i alone repeats every 256 bytes, and blocks of a multiple of that size would be
    // identical. The i / 251 term shifts the values, which helps a repeated or misplaced block to
    // show: byte 251 is (1757 + 1) & 0xFF = 222, not 221.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
  }

  dos::FakeDos dos_;
};

TEST_F(CopyOneFileTest, CopiesEveryByteWhateverTheSizeAgainstTheBlock) {
  // The sizes lie on both sides of a block boundary, where a loop can lose the last short block or
  // go wrong when nothing is left to read.
  const struct {
    const char* what;
    std::size_t size;
  } kCases[] = {
      {"empty file", 0},
      {"one byte", 1},
      {"one block less a byte", CopyBlockSize - 1},
      {"exactly one block", CopyBlockSize},
      {"one block and a byte", CopyBlockSize + 1},
      {"three blocks", 3 * CopyBlockSize},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string data = Pattern(c.size);
    dos_.AddFile(kSource, data);
    EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
    std::optional<std::string> copied = dos_.FileContents(kTarget);
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->size(), data.size());
    EXPECT_TRUE(*copied == data);
    EXPECT_EQ(dos_.OpenHandles(), 0u);
  }
}

TEST_F(CopyOneFileTest, ReplacesAnExistingTargetWithOrdinaryAttributes) {
  dos_.AddFile(kSource, "new");
  // The old file is longer and hidden: a leftover tail or a kept hidden bit would show that the
  // target was overwritten in place instead of replaced.
  dos_.AddFile(kTarget, "an older and longer file", dos::kAttrArchive | dos::kAttrHidden);
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
  EXPECT_EQ(dos_.FileContents(kTarget), "new");
  EXPECT_EQ(dos_.Find(kTarget)->attr, dos::kAttrArchive);
}

TEST_F(CopyOneFileTest, ReadOnlySourceIsCopiedAndTheCopyIsNotReadOnly) {
  dos_.AddFile(kSource, "locked on the disk", dos::kAttrReadOnly | dos::kAttrArchive);
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
  EXPECT_EQ(dos_.FileContents(kTarget), "locked on the disk");
  // A read-only bit carried over would block the next copy to this path, since a read-only target
  // is refused with CopyNoTarget.
  EXPECT_EQ(dos_.Find(kTarget)->attr & dos::kAttrReadOnly, 0);
  EXPECT_EQ(dos_.Find(kSource)->attr, dos::kAttrReadOnly | dos::kAttrArchive);
  EXPECT_EQ(dos_.OpenHandles(), 0u);
}

TEST_F(CopyOneFileTest, KeepsTheSourcesExecuteBits) {
  dos_.AddFile(kSource, "program", dos::kAttrArchive, 0755);
  dos_.AddFile("A:\\README.TXT", "text", dos::kAttrArchive, 0);
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
  EXPECT_EQ(CopyOneFile(dos_, "A:\\README.TXT", "C:\\APPS\\README.TXT"), CopyDone);
  // Of 0755 only the execute bits 0111 are carried over; a source without them gives a target
  // without them.
  EXPECT_EQ(dos_.Find(kTarget)->execute_bits, 0111u);
  EXPECT_EQ(dos_.Find("C:\\APPS\\README.TXT")->execute_bits, 0u);
}

TEST_F(CopyOneFileTest, SamePathOpensNothingAndLeavesTheFileAlone) {
  dos_.AddFile(kSource, "untouched");
  // Any open would fail; the result shows that none was tried.
  dos_.FailOn(FakeOp::kOpen, "", dos::kErrorGeneralFailure);
  dos_.FailOn(FakeOp::kCreate, "", dos::kErrorGeneralFailure);
  EXPECT_EQ(CopyOneFile(dos_, kSource, kSource), CopySameName);
  // Equal names are noticed before any file is opened, so even a file that does not exist gives
  // CopySameName and not CopyNoSource.
  EXPECT_EQ(CopyOneFile(dos_, "A:\\MISSING", "A:\\MISSING"), CopySameName);
  EXPECT_EQ(dos_.FileContents(kSource), "untouched");
}

TEST_F(CopyOneFileTest, SourceThatCannotBeOpened) {
  // All four causes give the one code CopyNoSource, and no target comes into being.
  const struct {
    const char* what;
    const char* source;
  } kCases[] = {
      {"missing file", "A:\\NONE.EXE"},
      {"missing directory", "A:\\NODIR\\PROG.EXE"},
      {"a directory", "A:\\SUB"},
      {"unknown drive", "Q:\\PROG.EXE"},
  };
  dos_.AddDirectory("A:\\SUB");
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CopyOneFile(dos_, c.source, kTarget), CopyNoSource);
    EXPECT_EQ(dos_.Find(kTarget), nullptr);
    EXPECT_EQ(dos_.OpenHandles(), 0u);
  }
}

TEST_F(CopyOneFileTest, TargetThatCannotBeCreatedClosesTheSource) {
  // The source is already open when the target is refused, so each of these ways out has a handle
  // to close.
  const struct {
    const char* what;
    const char* target;
  } kCases[] = {
      {"read-only target", "C:\\APPS\\LOCKED.EXE"},
      {"missing directory", "C:\\NODIR\\PROG.EXE"},
      {"a directory", "C:\\APPS"},
  };
  dos_.AddFile(kSource, "data");
  dos_.AddFile("C:\\APPS\\LOCKED.EXE", "old", dos::kAttrReadOnly);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(CopyOneFile(dos_, kSource, c.target), CopyNoTarget);
    EXPECT_EQ(dos_.OpenHandles(), 0u);
  }
  EXPECT_EQ(dos_.FileContents("C:\\APPS\\LOCKED.EXE"), "old");
}

TEST_F(CopyOneFileTest, FullDiskEndsWithAShortWriteAndKeepsTheOldFile) {
  // Room is the number of bytes drive C still takes. In the last case the first block fits and 1
  // of the other 100 bytes, so the shortage shows only after a whole block has gone through.
  const struct {
    const char* what;
    std::size_t size;
    std::size_t room;
    const char* old;  // the target before the copy; null: none
  } kCases[] = {
      {"no room at all", 100, 0, nullptr},
      {"room for part of the first block", 100, 40, "old version"},
      {"room for the first block and part of the second", CopyBlockSize + 100, CopyBlockSize + 1,
       "old version"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    dos_.Delete(kTarget);
    if (c.old) dos_.AddFile(kTarget, c.old);
    dos_.AddFile(kSource, Pattern(c.size));
    dos_.drive('C').write_room = c.room;
    EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyShortWrite);
    if (c.old) {
      // The old file survives because the data goes to the temporary name first; that partial file
      // has to be gone as well.
      EXPECT_EQ(dos_.FileContents(kTarget), c.old);
    } else {
      EXPECT_EQ(dos_.Find(kTarget), nullptr);
    }
    EXPECT_EQ(dos_.Find(kTemporary), nullptr);
    EXPECT_EQ(dos_.OpenHandles(), 0u);
  }
}

TEST_F(CopyOneFileTest, TheCopyIsWrittenBesideTheTargetUnderAFreeName) {
  dos_.AddFile(kSource, "new");
  dos_.AddFile(kTarget, "old");
  // The first temporary name is taken, so the copy has to use ~INST001.TMP. The user's file must
  // be neither overwritten nor deleted in the clean-up.
  dos_.AddFile(kTemporary, "a file of the user's");
  // Until the rename the target is the old file: the copy goes to a name of its own.
  dos_.FailOn(FakeOp::kRename, kTarget, dos::kErrorAccessDenied);
  // A refused rename gives the same code as a refused create.
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyNoTarget);
  EXPECT_EQ(dos_.FileContents(kTarget), "old");
  EXPECT_EQ(dos_.FileContents(kTemporary), "a file of the user's");
  EXPECT_EQ(dos_.Find("C:\\APPS\\~INST001.TMP"), nullptr);
  dos_.ClearFailures();
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
  EXPECT_EQ(dos_.FileContents(kTarget), "new");
  EXPECT_EQ(dos_.FileContents(kTemporary), "a file of the user's");
}

TEST_F(CopyOneFileTest, RoomForExactlyTheFileIsEnough) {
  const std::string data = Pattern(CopyBlockSize);
  dos_.AddFile(kSource, data);
  // Room equal to the size is no shortage: a write is short only when fewer bytes are taken than
  // given.
  dos_.drive('C').write_room = data.size();
  EXPECT_EQ(CopyOneFile(dos_, kSource, kTarget), CopyDone);
}

TEST_F(CopyOneFileTest, ReadWriteAndCloseErrorsStopTheRun) {
  // The write and the close of the target are set to fail on the temporary path, since that is the
  // file being written. The offset tells which of the four steps stopped the run, for example
  // 0x0020 for the write.
  const struct {
    const char* what;
    FakeOp op;
    const char* path;
    int error;
    std::uint16_t offset;
  } kCases[] = {
      {"read", FakeOp::kRead, kSource, dos::kErrorReadFault, 0x0010},
      {"write", FakeOp::kWrite, kTemporary, dos::kErrorWriteFault, 0x0020},
      {"close of the source", FakeOp::kClose, kSource, dos::kErrorGeneralFailure, 0x0030},
      {"close of the target", FakeOp::kClose, kTemporary, dos::kErrorWriteFault, 0x0040},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Otherwise the failure of the case before would still strike, for example the read error in
    // the write case.
    dos_.ClearFailures();
    dos_.AddFile(kSource, "some data");
    dos_.AddFile(kTarget, "old");
    dos_.FailOn(c.op, c.path, c.error);
    try {
      CopyOneFile(dos_, kSource, kTarget);
      ADD_FAILURE() << "no run-time error stop";
    } catch (const runtime::RunTimeError& stop) {
      EXPECT_EQ(stop.code, c.error);
      EXPECT_EQ(stop.where.segment, kSegmentFileCopy);
      EXPECT_EQ(stop.where.offset, c.offset);
    }
    // The stop leaves the old target, and no half copy beside it.
    EXPECT_EQ(dos_.FileContents(kTarget), "old");
    EXPECT_EQ(dos_.Find(kTemporary), nullptr);
  }
}

TEST_F(CopyOneFileTest, FailedCloseOfTheSourceAfterARefusedTargetStops) {
  dos_.AddFile(kSource, "data");
  // The refused create alone would give CopyNoTarget; the source's failing close on the way out
  // takes precedence and throws.
  dos_.FailOn(FakeOp::kCreate, "", dos::kErrorAccessDenied);
  dos_.FailOn(FakeOp::kClose, kSource, dos::kErrorGeneralFailure);
  EXPECT_THROW(CopyOneFile(dos_, kSource, kTarget), runtime::RunTimeError);
}

}  // namespace
}  // namespace installer::services
