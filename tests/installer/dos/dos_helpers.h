// Small helpers for tests that call the DOS interface (host or fake).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "installer/dos/dos.h"

namespace dos::testing {

inline std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The names that find first / find next return, in their order.
inline std::vector<std::string> Found(Dos& dos, std::string_view pattern, std::uint8_t attr) {
  std::vector<std::string> names;
  SearchRec rec;
  for (int r = dos.FindFirst(pattern, attr, rec); r == 0; r = dos.FindNext(rec)) {
    names.push_back(rec.name);
  }
  return names;
}

}  // namespace dos::testing
