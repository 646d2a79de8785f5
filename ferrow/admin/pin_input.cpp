#include "ferrow/admin/pin_input.h"

#include <unistd.h>

#include <optional>

#include "common/echo_off.h"
#include "ferrow/data/data_files.h"

namespace ferrow::admin {
namespace {

std::optional<std::string> ReadLine(std::istream& in) {
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string ReadNewPin(std::istream& in, std::ostream& prompts, bool from_stdin) {
  if (from_stdin) {
    const std::optional<std::string> line = ReadLine(in);
    if (!line) BadUsage("pin set: --pin-stdin: standard input holds no line");
    return *line;
  }
  if (::isatty(STDIN_FILENO) == 0)
    BadUsage("pin set: no terminal to ask for the PIN; give it with --pin-stdin");
  const common::EchoOff echo_off(STDIN_FILENO);
  prompts << "PIN (4 to 8 digits): " << std::flush;
  const std::optional<std::string> first = ReadLine(in);
  prompts << "\nThe same PIN again: " << std::flush;
  const std::optional<std::string> second = ReadLine(in);
  prompts << "\n";
  if (!first || !second) Fail("pin set: no PIN given");
  if (*first != *second) Fail("pin set: the two PINs differ; nothing was changed");
  return *first;
}

}  // namespace ferrow::admin
