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

// What the open file `handle` holds from its position to its end, read in small blocks;
// a failed read ends it.
inline std::string ReadAll(Dos& dos, int handle) {
  std::string out;
  std::uint8_t buf[7];
  for (;;) {
    Result<std::size_t> r = dos.Read(handle, buf);
    if (!r.Ok() || r.value == 0) return out;
    out.append(reinterpret_cast<const char*>(buf), r.value);
  }
}

}  // namespace dos::testing
