// The employee fields a supervisor types, checked before any file is touched.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ferrow::ops {

// A number for a new or renumbered employee (code page 437): no blank anywhere, for the station
// compares the typed text byte for byte and " 12", "12 " and "1 2" would never be found.
// Refused as bad usage naming `option`.
std::string ToNewNumber(std::string_view utf8, std::string_view option);

// A first or last name (code page 437) without spaces at its ends, which would make two names
// look alike.
std::string ToName(std::string_view utf8, std::string_view option, std::size_t capacity);

}  // namespace ferrow::ops
