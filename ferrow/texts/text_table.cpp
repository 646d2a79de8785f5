/*
 * Stores rows of cells and writes them as aligned text: the constructor sets the column count from
 * the header, Add fits rows to it, and Write measures widths before padding.
 */
#include "ferrow/texts/text_table.h"

#include <algorithm>
#include <sstream>

namespace ferrow::admin {

TextTable::TextTable(std::vector<std::string> header, std::vector<bool> right)
    : right_(std::move(right)) {
  // Comes before the move, after which header's size can't be relied on.
  right_.resize(header.size(), false);
  rows_.push_back(std::move(header));
}

void TextTable::Add(std::vector<std::string> row) {
  // Keeps widths[c] and right_[c] in range in Write; extra cells are dropped.
  row.resize(right_.size());
  rows_.push_back(std::move(row));
}

void TextTable::Write(std::ostream& out) const {
  std::vector<std::size_t> widths(right_.size(), 0);
  for (const auto& row : rows_) {
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], TextWidth(row[c]));
  }
  for (const auto& row : rows_) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      const std::string pad(widths[c] - TextWidth(row[c]), ' ');
      if (c > 0) line += "  ";
      line += right_[c] ? pad + row[c] : row[c] + pad;
    }
    // On a blank line npos + 1 wraps to 0, erasing everything.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
  }
}

std::string TextTable::Text() const {
  std::ostringstream text;
  Write(text);
  return text.str();
}

std::size_t TextWidth(const std::string& utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace ferrow::admin
