/*
 * Writes the employee file and the zone-name file as a pair. Those chosen are staged first and put
 * in place afterwards, employees before zones, so an error while staging leaves the existing files
 * as they were.
 */
#include "ferrow/ops/new_files.h"

#include "ferrow/data/zone_file.h"

namespace ferrow::ops {

using admin::Fail;
using admin::FileMessage;

void RefuseExisting(const admin::DataDir& data, bool force) {
  if (force) return;
  for (const auto& file : {data.EmployeePath(), data.TcinitPath()}) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
      Fail(FileMessage(file, "exists already; --force replaces it (its data is lost)"));
    }
  }
}

void WriteNewFiles(Operation& op, const admin::ZoneNames& cp437_names,
                   const std::vector<Record>& records, bool force, WhichFiles which) {
  const admin::DataDir& data = op.Data();
  std::error_code ec;
  std::filesystem::create_directories(data.dir, ec);
  if (ec) Fail(FileMessage(data.dir, "cannot create the directory", ec));
  ZoneRecord tcinit{};
  // Zones count from 1, the array of names from 0.
  for (int z = 1; z <= kZoneCount; ++z) EncodeText(tcinit, ZoneNameField(z), cp437_names[z - 1]);
  std::optional<admin::NewFile> employees, zones;
  if (which.employee) employees.emplace(op.Employees().Stage(records));
  if (which.tcinit) {
    zones.emplace(admin::StageTcinitFile(data.TcinitPath(), tcinit));
    zones->TakeOwnershipOf(data.TcinitPath());  // before either file is put in place
  }
  // Has to be asked before PutInPlace, after which the file exists in either case. When the zone
  // rename fails, only an employee file that was not there before is removed; one that replaced
  // another stays.
  const bool new_employees = employees && !std::filesystem::exists(data.EmployeePath(), ec);
  if (employees) {
    admin::Retrying(data.EmployeePath(),
                    [&] { return op.Employees().PutInPlace(*employees, force); });
  }
  try {
    if (zones) zones->RenameOver(data.TcinitPath());
  } catch (const admin::AdminError&) {
    if (new_employees) std::filesystem::remove(data.EmployeePath(), ec);  // both files or neither
    throw;
  }
}

}  // namespace ferrow::ops
