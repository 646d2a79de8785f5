/*
 * Builds the closing message of each whole-file command from its result struct; the overload is
 * picked by the result's type. The functions only format: they touch no file, and the caller adds
 * the last line end.
 */
#include "ferrow/admin/file_texts.h"

#include "ferrow/data/record_layout.h"

namespace ferrow::admin {

// The two files are reported independently, so one can be kept while the other is created.
std::string DoneText(const ops::InitResult& r) {
  return (r.kept_employees ? "Kept " : "Created ") + r.employee_file.string() +
         (r.kept_employees ? " as it was.\n" : " (no employees).\n") +
         (r.kept_zones ? "Kept " : "Created ") + r.zone_file.string() +
         (r.kept_zones ? " as it was." : " (10 zones).");
}

std::string DoneText(const ops::JournalStartResult& r) {
  return "Started the journal in " + r.journal_dir.string() +
         ": every program now records its changes there.";
}

std::string DoneText(const ops::DemoResult& r) {
  return "Demo data in " + r.dir.string() + ": " + std::to_string(r.employees) +
         " employees, 10 zones, a few shifts filed on the last days.\n" + r.hint;
}

std::string DoneText(const ops::CompactResult& r) {
  // Begins with a space because it follows a finished sentence in both messages below: 1 gives "
  // Dropped the PIN of 1 number no employee holds.", 2 gives "PINs" and "numbers". PINs can be
  // dropped even when no record was.
  const std::string pins = r.pins_dropped == 0
                               ? ""
                               : " Dropped the PIN" + std::string(r.pins_dropped == 1 ? "" : "s") +
                                     " of " + std::to_string(r.pins_dropped) + " number" +
                                     (r.pins_dropped == 1 ? "" : "s") + " no employee holds.";
  if (r.dropped == 0) {
    return "Nothing to compact: " + r.file.string() + " holds no removed record." + pins;
  }
  return "Compacted " + r.file.string() + ": dropped " + std::to_string(r.dropped) +
         " removed record" + (r.dropped == 1 ? "" : "s") + ", kept " + std::to_string(r.kept) +
         "." + pins;
}

std::string DoneText(const ops::RepairResult& r) {
  if (r.tail_bytes == 0) {
    return "Nothing to repair: " + r.file.string() + " holds " + std::to_string(r.whole) +
           " whole records.";
  }
  // The partial record began right after the whole ones: with 3 whole records, at 3 * kRecordSize.
  return "Repaired " + r.file.string() + ": cut off a partial record of " +
         std::to_string(r.tail_bytes) + " bytes at offset " +
         std::to_string(r.whole * kRecordSize) + "; its bytes are in " + r.side.string() + ". " +
         std::to_string(r.whole) + " whole records are left.";
}

}  // namespace ferrow::admin
