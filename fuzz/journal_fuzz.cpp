// Arbitrary bytes as a journal file and as an `at` text: the reader must name faults only of
// lines the file has and hand over every line; an `at` it reads must be written back as the
// same instant.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "ferrow/journal/journal.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

const std::filesystem::path& Scratch() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("ferrow-journal-fuzz-" + std::to_string(::getpid()) + ".jsonl");
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto at = ferrow::ParseAt(bytes)) {
    const auto again = ferrow::ParseAt(ferrow::FormatAt(at->local));
    Check(again && again->utc_seconds == at->utc_seconds);
  }

  std::ofstream(Scratch(), std::ios::binary | std::ios::trunc) << bytes;
  std::size_t lines = 0;
  ferrow::JournalReader reader(Scratch());
  std::filesystem::remove(Scratch());  // the reader keeps it open; nothing is left behind
  for (ferrow::JournalLine line; reader.Next(line);) {
    Check(line.number == ++lines);
    Check(line.event.is_null() || line.event.is_object());
  }
  Check(!reader.Error());
  for (const ferrow::JournalFault& f : reader.Faults()) Check(f.line >= 1 && f.line <= lines);
  return 0;
}
