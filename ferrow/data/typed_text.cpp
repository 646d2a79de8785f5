/*
 * Scans typed UTF-8 text for its first control character and words the refusal, an empty string
 * meaning that none was found.
 */
#include "ferrow/data/typed_text.h"

#include <cstdio>

namespace ferrow {
namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kC1Lead = 0xC2;  // UTF-8 of U+0080 to U+00BF begins with it
constexpr unsigned char kC1Last = 0x9F;  // the second byte of U+009F

std::string CodePoint(unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", code);
  return text;
}

}  // namespace

std::string ControlCharacterIn(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == kDelete) return CodePoint(byte);
    // The second byte equals the code point here: C2 85 is U+0085. C2 A9 is an ordinary character
    // and is passed over, as is a C2 with nothing after it.
    if (byte == kC1Lead && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= kC1Last) return CodePoint(next);
    }
  }
  return "";
}

std::string ControlCharacterProblem(std::string_view utf8, std::string_view what) {
  const std::string found = ControlCharacterIn(utf8);
  if (found.empty()) return "";
  return std::string(what) + ": the text holds the control character " + found +
         "; type it without";
}

}  // namespace ferrow
