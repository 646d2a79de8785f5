#include "ferrow/admin/pin_input.h"

#include <unistd.h>

#include <optional>

#include "common/echo_off.h"
#include "ferrow/data/data_files.h"
#include "ferrow/data/pins.h"

namespace ferrow::admin {
namespace {

// The line is read into the optional returned, so that no moved-from copy of it is left behind.
std::optional<std::string> ReadLine(std::istream& in) {
  std::optional<std::string> line(std::in_place);
  if (!std::getline(in, *line)) {
    const PinWipe wipe(line);  // a part read before the input ended
    return std::nullopt;
  }
  if (!line->empty() && line->back() == '\r') line->pop_back();
  return line;
}

}  // namespace

std::string ReadNewPin(std::istream& in, std::ostream& prompts, bool from_stdin) {
  if (from_stdin) {
    std::optional<std::string> line = ReadLine(in);
    const PinWipe wipe_line(line);
    if (!line) BadUsage("pin set: --pin-stdin: standard input holds no line");
    return std::string(*line);
  }
  if (::isatty(STDIN_FILENO) == 0)
    BadUsage("pin set: no terminal to ask for the PIN; give it with --pin-stdin");
  const common::EchoOff echo_off(STDIN_FILENO);
  prompts << "PIN (4 to 8 digits): " << std::flush;
  std::optional<std::string> first = ReadLine(in);
  const PinWipe wipe_first(first);
  prompts << "\nThe same PIN again: " << std::flush;
  std::optional<std::string> second = ReadLine(in);
  const PinWipe wipe_second(second);
  prompts << "\n";
  if (!first || !second) Fail("pin set: no PIN given");
  if (*first != *second) Fail("pin set: the two PINs differ; nothing was changed");
  return std::string(*first);  // the caller's to wipe once it is hashed
}

}  // namespace ferrow::admin
