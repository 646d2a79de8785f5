// Plain-text tables for the terminal: columns padded to their widest cell, counted in
// characters (UTF-8 code points), two spaces between columns, no trailing blanks.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ferrow::admin {

class TextTable {
 public:
  // `right` lists, per column, whether it is aligned to the right (numbers).
  TextTable(std::vector<std::string> header, std::vector<bool> right);

  void Add(std::vector<std::string> row);
  void Write(std::ostream& out) const;
  std::string Text() const;  // as Write writes it

 private:
  std::vector<std::vector<std::string>> rows_;  // the header first
  std::vector<bool> right_;
};

// The number of code points of a UTF-8 text.
std::size_t TextWidth(const std::string& utf8);

}  // namespace ferrow::admin
