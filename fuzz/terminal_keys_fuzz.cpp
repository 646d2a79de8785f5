// Arbitrary bytes as what a terminal sends the installer: as one key's byte sequence, decoded
// by ncurses (taught the modified keys as the installer teaches it) and then by the installer's
// key decoder; and as text, each character on its own and after an Esc (Alt). A code that comes
// out is one of the toolkit's; a known modified-key sequence gives its own code.
#include <curses.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>

#include "installer/screen/key_codes.h"
#include "installer/screen/terminal_keys.h"

namespace {

using namespace installer::screen;

const KeyDecoder* decoder = nullptr;

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckCode(const std::optional<int>& code) {
  if (code) Check(*code >= 0 && *code < kKeyMouseFirst);  // a keyboard's code
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C.UTF-8");
  // A screen of its own that reads and writes nothing: ncurses decodes sequences for it.
  FILE* out = std::fopen("/dev/null", "w");
  FILE* in = std::fopen("/dev/null", "r");
  if (out == nullptr || in == nullptr || newterm("xterm", out, in) == nullptr) std::abort();
  static KeyDecoder keys;
  keys.Start();
  decoder = &keys;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string sequence = bytes.substr(0, bytes.find('\0'));

  // The whole input as one key's sequence.
  if (!sequence.empty()) {
    const int curses_key = key_defined(sequence.c_str());
    if (curses_key > 0) CheckCode(decoder->Decode(true, static_cast<wint_t>(curses_key)));
    for (const KeySequence& k : ModifiedKeySequences()) {
      if (k.sequence != sequence) continue;
      Check(curses_key > 0 && decoder->Decode(true, static_cast<wint_t>(curses_key)) == k.code);
    }
  }
  // Pairs of bytes as key codes that wget_wch returns (ncurses' own and those defined for it).
  for (std::size_t i = 0; i + 1 < size; i += 2) {
    const auto curses_key = static_cast<wint_t>(data[i] << 8 | data[i + 1]);
    CheckCode(decoder->Decode(true, curses_key));
    Check(!decoder->DecodeWithAlt(true, curses_key).has_value());
  }
  // The input as UTF-8 text.
  std::mbstate_t state{};
  for (std::size_t at = 0; at < size;) {
    wchar_t ch = 0;
    const std::size_t n = std::mbrtowc(&ch, bytes.data() + at, size - at, &state);
    if (n == static_cast<std::size_t>(-1) || n == static_cast<std::size_t>(-2)) {
      state = {};
      ++at;
      continue;
    }
    at += n == 0 ? 1 : n;
    const auto plain = decoder->Decode(false, static_cast<wint_t>(ch));
    CheckCode(plain);
    if (ch >= 0x20 && ch < 0x7F) Check(plain == static_cast<int>(ch));
    const auto alt = decoder->DecodeWithAlt(false, static_cast<wint_t>(ch));
    CheckCode(alt);
    if (alt) Check(*alt > kKeyExtended);
  }
  return 0;
}
