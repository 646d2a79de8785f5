/*
 * Checks conversions between code page 437 bytes, Unicode and UTF-8 with known pairs, a round trip
 * and input that must be refused.
 */
#include "common/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, KnownBytesMapBothWays) {
  const struct {
    std::uint8_t byte;
    char32_t unicode;
  } kCases[] = {
      {'A', U'A'},  {0x01, U'☺'}, {0x7F, U'⌂'}, {0x81, U'ü'}, {0x8E, U'Ä'}, {0xB3, U'│'},
      {0xBA, U'║'}, {0xC4, U'─'}, {0xC9, U'╔'}, {0xDA, U'┌'}, {0xE1, U'ß'}, {0xFF, 0x00A0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(cp437::ToUnicode(c.byte), c.unicode);
    EXPECT_EQ(cp437::FromUnicode(c.unicode), c.byte);
  }
}

TEST(Cp437, EveryByteRoundTripsThroughUtf8) {
  std::string all;
  // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never end the loop.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  const auto back = cp437::FromUtf8(cp437::ToUtf8(all));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, all);
}

TEST(Cp437, RefusesWhatItCannotHold) {
  char32_t bad = 0;
  // The ë has a byte in the code page, so the euro sign is the first character refused.
  EXPECT_FALSE(cp437::FromUtf8("Zo\xC3\xABl \xE2\x82\xAC", &bad).has_value());  // "Zoël €"
  EXPECT_EQ(bad, U'€');
  EXPECT_FALSE(cp437::FromUtf8("\xC3").has_value());      // truncated sequence
  // Decoded loosely, these two bytes would give 0x2F, a slash.
  EXPECT_FALSE(cp437::FromUtf8("\xC0\xAF").has_value());  // overlong encoding
  EXPECT_EQ(cp437::FromUtf8("M\xC3\xBCller"), std::string("M\x81ller"));
}

}  // namespace
