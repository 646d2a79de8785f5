/*
 * Converts between code page 437 bytes and Unicode with two glyph tables, printable ASCII passing
 * through unchanged. ToUnicode holds the whole mapping and FromUnicode inverts it by searching, so
 * an edit to a table changes both directions at once. ToUtf8 and FromUtf8 take text through them
 * one character at a time. Decoding is strict: the first malformed sequence, or the first
 * character without a byte, ends the conversion without a result.
 */
#include "common/cp437.h"

#include <array>

namespace cp437 {
namespace {

// The tables keep eight bytes a row, as code page charts are printed.
// clang-format off
constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char16_t kHouse = 0x2302;  // byte 127

// Indexed by byte minus 128, so the position of an entry is its meaning: byte 0xE1 is entry 97,
// U+00DF. A value entered twice would break the round trip, since FromUnicode returns the lowest
// byte that matches.
constexpr std::array<char16_t, 128> kHighHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};
// clang-format on

// Decodes one UTF-8 sequence at text[i]; advances i. Returns nullopt when malformed.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& i) {
  // Needs i < text.size(), which FromUtf8's loop ensures. The index moves on even when the
  // sequence is then refused.
  const auto lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07u;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
    return std::nullopt;
  }
  for (int k = 0; k < extra; ++k) {
    if (i >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[i++]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (next & 0x3Fu);
  }
  // Indexed by the count of continuation bytes. A value below its length's minimum is an overlong
  // form: C0 80 decodes to 0, below 0x80, and is refused.
  constexpr char32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMinForLength[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    return std::nullopt;
  }
  return c;
}

}  // namespace

char32_t ToUnicode(std::uint8_t b) {
  if (b < kLowGlyphs.size()) return kLowGlyphs[b];
  if (b == 127) return kHouse;
  if (b < 128) return b;
  return kHighHalf[b - 128];
}

std::optional<std::uint8_t> FromUnicode(char32_t c) {
  // U+007F stays out of this shortcut because byte 127 shows as the house. It finds no byte below,
  // and neither does a newline, as byte 10 shows as U+25D9.
  if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
  for (int b = 0; b < 256; ++b) {
    if (ToUnicode(static_cast<std::uint8_t>(b)) == c) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, ToUnicode(static_cast<std::uint8_t>(b)));
  return out;
}

std::optional<std::string> FromUtf8(std::string_view utf8, char32_t* bad) {
  std::string out;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto c = DecodeUtf8(utf8, i);
    if (!c) {
      // Malformed input has no character to name, so U+FFFD stands in for it. On success `bad` is
      // left as it was.
      if (bad) *bad = 0xFFFD;
      return std::nullopt;
    }
    const auto b = FromUnicode(*c);
    if (!b) {
      if (bad) *bad = *c;
      return std::nullopt;
    }
    out += static_cast<char>(*b);
  }
  return out;
}

}  // namespace cp437
