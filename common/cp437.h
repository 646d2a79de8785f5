// Code page 437, the character set of the station's data files and of the installer's
// text screen. Bytes 1 to 31 and 127 map to the PC's graphic glyphs (☺, ♥, ⌂ ...), as
// the text screen shows them; byte 0 maps to U+0000.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cp437 {

// The Unicode code point that byte b shows as.
char32_t ToUnicode(std::uint8_t b);

// The byte that shows code point c, if code page 437 has one.
std::optional<std::uint8_t> FromUnicode(char32_t c);

// Code page 437 bytes to UTF-8 text.
std::string ToUtf8(std::string_view bytes);

// UTF-8 text to code page 437 bytes; nullopt when the text is not valid UTF-8 or holds a
// character code page 437 cannot represent. `bad` (if given) receives that character.
std::optional<std::string> FromUtf8(std::string_view utf8, char32_t* bad = nullptr);

// Appends code point c to out as UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace cp437
