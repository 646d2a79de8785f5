/*
 * Builds sample employee records, plants them beside a zone file of the default names, and reads
 * an employee file back by slicing it every kRecordSize bytes.
 */
#include "tests/support/ops_fixture.h"

#include <algorithm>
#include <cstddef>

#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow::ops::testing_support {

Record Employee(const std::string& number, std::initializer_list<int> zones) {
  return RecordBuilder()
      .Name("Ann", "Lee")
      .Number(number)
      .Zones(zones)
      .ClockedOut()
      .SlotsFree()
      .Build();
}

std::vector<Record> ReadRecords(const std::filesystem::path& file) {
  const std::string bytes = ReadText(file);
  // The division rounds down, so trailing bytes short of a whole record are dropped and the copies
  // below stay in bounds; an unreadable file gives no records.
  std::vector<Record> records(bytes.size() / kRecordSize);
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k * kRecordSize), kRecordSize,
                records[k].begin());
  }
  return records;
}

void OpsTest::Plant(const std::vector<Record>& records) const {
  WriteEmployeeFile(dir_ / kEmployeeFileName, records);
  WriteZoneFile(dir_ / kZoneFileName);
}

}  // namespace ferrow::ops::testing_support
