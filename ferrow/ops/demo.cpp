#include "ferrow/ops/demo.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/demo_data.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/new_files.h"

namespace ferrow::ops {
namespace {

// The sample records become the journal's new beginning: their copy in journal/ (under a name
// no earlier copy has) and its SHA-256 go with the event, as journal start's baseline does.
void AnnounceDemo(Operation& op, const std::vector<Record>& records) {
  std::vector<std::uint8_t> bytes;
  for (const Record& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  const ClockReading now = op.ClockUsed().Now();
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "employee-at-demo-%04d%02d%02d-%02d%02d%02d", now.year,
                now.month, now.day, now.hour, now.minute, now.second);
  const auto journal = JournalDir(op.Data().dir);
  std::string name = std::string(stamp) + ".dat";
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(journal / name, ec); ++n) {
    name = std::string(stamp) + "-" + std::to_string(n) + ".dat";
  }
  const std::filesystem::path copy = journal / name;
  admin::WriteWholeFile(copy, bytes);
  try {
    op.Journal().Announce(
        {}, DemoEvent{records.size(), name,
                      ChainHash("", {reinterpret_cast<const char*>(bytes.data()), bytes.size()})});
  } catch (const admin::AdminError&) {
    std::filesystem::remove(copy, ec);  // no event names it: nothing is left behind
    throw;
  }
}

}  // namespace

Outcome<DemoResult> Demo(const Context& context, bool force) {
  Operation op(context);
  return op.Run<DemoResult>([&] {
    RefuseExisting(op.Data(), force);
    const admin::DemoData demo = admin::BuildDemo(Calendar(op.ClockUsed()).WorkDay());
    admin::ZoneNames names;
    for (int z = 1; z <= kZoneCount; ++z) {
      names[z - 1] =
          admin::ToFieldText(demo.zone_names[z - 1], "zone name", ZoneNameField(z).capacity);
    }
    // The journal on as init turns it on, so that history, verify and the report by full dates
    // work on the sample data from the start.
    BeginJournal(op);
    AnnounceDemo(op, demo.records);
    WriteNewFiles(op, names, demo.records, force, {true, true});
    DemoResult result;
    result.dir = op.Data().dir;
    result.employees = demo.records.size();
    result.hint = demo.hint;
    return result;
  });
}

}  // namespace ferrow::ops
