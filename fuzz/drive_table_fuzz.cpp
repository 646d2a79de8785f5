// The drive table parser on arbitrary text: it never crashes, and a table it accepts
// formats to a text that reads back as the same table. The mount table reader gets the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "installer/dos/drive_table.h"
#include "installer/dos/host_mounts.h"

namespace {

bool NeverRemovable(std::string_view) { return false; }

bool SameTable(const dos::DriveTable& a, const dos::DriveTable& b) {
  for (int drive = 1; drive <= 26; ++drive) {
    const dos::DriveEntry* x = a.Find(drive);
    const dos::DriveEntry* y = b.Find(drive);
    if (!x != !y) return false;
    if (!x) continue;
    if (x->kind != y->kind || x->roots != y->roots || x->fats != y->fats || x->free != y->free) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  dos::ParsedDriveTable parsed = dos::ParseDriveTable(text);
  if (parsed.table) {
    dos::ParsedDriveTable again = dos::ParseDriveTable(dos::FormatDriveTable(*parsed.table));
    if (!again.table || !SameTable(*parsed.table, *again.table)) std::abort();
  } else if (parsed.error.message.empty()) {
    std::abort();
  }
  dos::DriveTable from_mounts = dos::DriveTableFromMounts(text, NeverRemovable);
  if (!from_mounts.Find(3)) std::abort();
  return 0;
}
