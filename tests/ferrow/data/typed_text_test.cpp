#include "ferrow/data/typed_text.h"

#include <gtest/gtest.h>

namespace ferrow {
namespace {

TEST(TypedText, NamesTheFirstControlCharacterAndLetsPrintableTextThrough) {
  const std::pair<std::string, const char*> kCases[] = {
      {std::string("a\0b", 3), "U+0000"},
      {"tab\there", "U+0009"},
      {"line\nbreak", "U+000A"},
      {"\x1b[2J", "U+001B"},
      {"del\x7f", "U+007F"},
      {"next\xc2\x85line", "U+0085"},  // C1 NEL
      {"csi\xc2\x9b", "U+009B"},
      {"Ann Lee", ""},
      {"Müller, Zoë", ""},   // U+00FC, U+00EB: not C1
      {"\xc2\xa0nbsp", ""},  // U+00A0
      {"☺ smile", ""},       // code page 437's graphic for byte 1, typed as itself
      {"", ""},
  };
  for (const auto& [text, found] : kCases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ControlCharacterIn(text), found);
  }
  EXPECT_EQ(ControlCharacterProblem("x\ty", "the reason"),
            "the reason: the text holds the control character U+0009; type it without");
  EXPECT_EQ(ControlCharacterProblem("xy", "the reason"), "");
}

}  // namespace
}  // namespace ferrow
