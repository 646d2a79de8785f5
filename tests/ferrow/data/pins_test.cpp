// The PIN file on a real directory: what it holds (never a PIN), its mode, and its refusals.
#include "ferrow/data/pins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "tests/support/scratch_dir.h"

namespace ferrow {
namespace {

std::string FileText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PinsTest, ValidPinsAreFourToEightDigits) {
  const struct {
    const char* pin;
    bool valid;
  } kCases[] = {{"123", false},       {"1234", true},  {"12345678", true},
                {"123456789", false}, {"12a4", false}, {"", false},
                {" 1234", false},     {"0000", true},  {"1234\n", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.pin);
    EXPECT_EQ(IsValidPin(c.pin), c.valid);
    EXPECT_EQ(HashPin(c.pin).has_value(), c.valid);
  }
}

TEST(PinsTest, HashesMatchOnlyTheirPinAndDiffer) {
  const std::optional<std::string> first = HashPin("4711");
  const std::optional<std::string> second = HashPin("4711");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->rfind("$argon2id$", 0), 0u) << *first;
  EXPECT_NE(*first, *second) << "each hash has its own salt";
  EXPECT_TRUE(PinMatches(*first, "4711"));
  EXPECT_TRUE(PinMatches(*second, "4711"));
  EXPECT_FALSE(PinMatches(*first, "4712"));
  EXPECT_FALSE(PinMatches(*first, "47110"));
  EXPECT_FALSE(PinMatches("not a hash", "4711"));
}

// The bytes of the buffer are looked at while the string still owns it: cleared, not freed.
TEST(PinsTest, AWipedPinLeavesOnlyZerosInItsBuffer) {
  std::string typed = "4711-and-then-some-more-digits";  // on the heap
  typed = "4711";                                        // the longer text stays behind it
  const char* buffer = typed.data();
  const std::size_t capacity = typed.capacity();
  { const PinWipe wipe(typed); }
  EXPECT_TRUE(typed.empty());
  ASSERT_EQ(typed.data(), buffer);
  EXPECT_EQ(std::string_view(buffer, capacity), std::string(capacity, '\0'));

  std::optional<std::string> read = std::string("90210");  // in the string itself
  const char* inside = read->data();
  { const PinWipe wipe(read); }
  EXPECT_EQ(std::string_view(inside, 5), std::string(5, '\0'));
  std::optional<std::string> none;
  { const PinWipe wipe(none); }  // nothing typed: nothing to wipe
  EXPECT_FALSE(none);
}

TEST(PinsTest, FileRoundTripHoldsNoPinAndKeepsItsMode) {
  ScratchDir dir("pins");
  const std::filesystem::path file = dir.path() / kPinFileName;
  EXPECT_TRUE(ReadPins(file).empty()) << "no file: nobody has a PIN";
  const PinTable table = {{"101", *HashPin("90817")}, {"E 17", *HashPin("1234")}};
  WritePins(file, table);
  EXPECT_EQ(ReadPins(file), table);
  const std::string text = FileText(file);
  EXPECT_EQ(text.find("90817"), std::string::npos);
  EXPECT_EQ(text.find("1234"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);

  // Replaced whole: the mode stays 0660 whatever the old file's was, and no temporary is left.
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  WritePins(file, {{"101", table.at("101")}});
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(ReadPins(file).size(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(PinsTest, DamagedLinesAndBadNumbersAreRefused) {
  ScratchDir dir("pins");
  const std::filesystem::path file = dir.path() / kPinFileName;
  for (const char* text : {"101\n", "\t$argon2id$x\n", "101\t\n"}) {
    SCOPED_TRACE(text);
    std::ofstream(file, std::ios::binary) << text;
    EXPECT_THROW(ReadPins(file), std::runtime_error);
  }
  EXPECT_THROW(WritePins(file, {{"1\t2", "h"}}), std::runtime_error);
  EXPECT_THROW(WritePins(file, {{"1\n2", "h"}}), std::runtime_error);
}

}  // namespace
}  // namespace ferrow
