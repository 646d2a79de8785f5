// The word syntax the drive table shares with the host's mount table.
#include "installer/dos/table_words.h"

namespace dos {
namespace {

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

}  // namespace

// The words are views into the text behind `line`, which must outlive them.
std::vector<std::string_view> SplitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::optional<std::string> UnescapeOctal(std::string_view word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '\\') {
      out += word[i];
      continue;
    }
    // The length is tested first, so the three digit reads stay inside the word; `i` is below the
    // size, so the subtraction can't wrap.
    if (word.size() - i < 4 || !IsOctal(word[i + 1]) || !IsOctal(word[i + 2]) ||
        !IsOctal(word[i + 3])) {
      return std::nullopt;
    }
    // For \040 this is 0 * 64 + 4 * 8 + 0 = 32, a space. Three octal digits reach 511, hence the
    // range check.
    int value = (word[i + 1] - '0') * 64 + (word[i + 2] - '0') * 8 + (word[i + 3] - '0');
    if (value > 255 || value == 0) return std::nullopt;
    out += static_cast<char>(value);
    // Moves to the last digit; the loop's own increment then passes it.
    i += 3;
  }
  return out;
}

}  // namespace dos
