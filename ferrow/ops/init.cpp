/*
 * Creates the data files of a directory, and turns the journal on first. Names and existing files
 * are checked before BeginJournal, so an init refused by these checks does not create the journal
 * directory. The event is announced before WriteNewFiles runs, so that Operation::Run can record
 * the failure of a change already announced.
 */
#include "ferrow/ops/init.h"

#include "ferrow/data/employee_fields.h"
#include "ferrow/data/zone_file.h"
#include "ferrow/journal/journal.h"
#include "ferrow/ops/journal_start.h"
#include "ferrow/ops/new_files.h"

namespace ferrow::ops {
namespace {

using admin::Fail;
using admin::FileMessage;

// The ten names as code page 437: those given, "Zone N" for the others.
admin::ZoneNames ZoneNamesOf(const std::vector<std::string>& given) {
  if (given.size() > kZoneCount) admin::BadUsage("init: at most 10 zone names");
  admin::ZoneNames names;
  for (int z = 1; z <= kZoneCount; ++z) names[z - 1] = "Zone " + std::to_string(z);
  for (std::size_t i = 0; i < given.size(); ++i) {
    names[i] = admin::ToFieldText(given[i], "zone " + std::to_string(i + 1) + " name",
                                  ZoneNameField(1).capacity);
  }
  return names;
}

// Keeping both files would leave nothing to do, so that is refused. Names given for a kept zone
// file are refused too, since they would otherwise be dropped without a word. One kept file
// without such a conflict is fine.
void RefuseKept(const InitResult& r, bool names_given) {
  if (r.kept_employees && r.kept_zones) {
    Fail(FileMessage(r.employee_file,
                     "exists already, and so does tcinit.dat; --force replaces both (their data "
                     "is lost)"));
  }
  if (r.kept_zones && names_given) {
    Fail(FileMessage(r.zone_file,
                     "exists already; 'ferrow-admin zone Z NAME' renames a zone, --force "
                     "replaces the file"));
  }
}

}  // namespace

Outcome<InitResult> Init(const Context& context, const InitArgs& args) {
  Operation op(context);
  return op.Run<InitResult>([&] {
    const admin::ZoneNames names = ZoneNamesOf(args.zone_names);
    InitResult result;
    result.employee_file = op.Data().EmployeePath();
    result.zone_file = op.Data().TcinitPath();
    std::error_code ec;
    result.kept_employees = !args.force && std::filesystem::exists(result.employee_file, ec);
    result.kept_zones = !args.force && std::filesystem::exists(result.zone_file, ec);
    RefuseKept(result, !args.zone_names.empty());
    // With --force and no journal yet, this copies the old records into the baseline before they
    // are replaced.
    BeginJournal(op);
    InitEvent init{
        result.kept_employees ? "kept" : "created", result.kept_zones ? "kept" : "created", {}};
    // A kept zone file leaves init.zones unset, so the event lists no names that were not written.
    if (!result.kept_zones) {
      init.zones.emplace();
      for (const std::string& name : names) init.zones->push_back(admin::Utf8(name));
    }
    op.Journal().Announce({}, init);
    WriteNewFiles(op, names, {}, args.force, {!result.kept_employees, !result.kept_zones});
    return result;
  });
}

}  // namespace ferrow::ops
