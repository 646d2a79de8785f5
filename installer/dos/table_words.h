// The word syntax the drive table shares with the host's mount table (/proc/self/mounts):
// words split at spaces, tabs and CRs; a space, tab, CR, LF, backslash or '#' in a word is
// written as a three-digit octal escape (\040).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

std::vector<std::string_view> SplitWords(std::string_view line);

// Decodes \NNN octal escapes; nullopt for a backslash not followed by three octal digits
// (or for a value of 0 or above 255).
std::optional<std::string> UnescapeOctal(std::string_view word);

}  // namespace dos
