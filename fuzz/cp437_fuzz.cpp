// Arbitrary bytes as UTF-8 input: decoding must never read past the input, and whatever
// it accepts must come back unchanged through the reverse mapping.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/cp437.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (const auto bytes = cp437::FromUtf8(input)) {
    if (cp437::ToUtf8(*bytes) != input) std::abort();
  }
  return 0;
}
