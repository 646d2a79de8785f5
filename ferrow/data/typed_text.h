// What a person types (names, zone names, numbers, reasons, site names) holds no control
// characters: they would reach the files, the journal and the head office's database as bytes
// that no one sees and some readers refuse (a zero byte stops a JSONB column).
#pragma once

#include <string>
#include <string_view>

namespace ferrow {

// The first control character of UTF-8 text (C0, DEL or C1) as "U+0009"; empty when none.
std::string ControlCharacterIn(std::string_view utf8);

// "WHAT: ... control character U+0009": why the text is refused; empty when it is fine.
std::string ControlCharacterProblem(std::string_view utf8, std::string_view what);

}  // namespace ferrow
