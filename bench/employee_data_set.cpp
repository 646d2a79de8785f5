#include "bench/employee_data_set.h"

#include <cstdio>
#include <fstream>

#include "ferrow/punch.h"
#include "ferrow/record_layout.h"
#include "ferrow/zone_file.h"

namespace ferrow {

std::string BenchEmployeeNumber(std::size_t i) {
  char number[8];
  std::snprintf(number, sizeof number, "%05zu", i % 100000);
  return number;
}

void WriteEmployeeDataSet(const std::filesystem::path& dir, std::size_t employees) {
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / kEmployeeFileName, std::ios::binary | std::ios::trunc);
  Record r{};
  for (std::size_t i = 0; i < employees; ++i) {
    const std::string number = BenchEmployeeNumber(i);
    EncodeText(r, rec::kFirst, "Employee");
    EncodeText(r, rec::kLast, number);
    EncodeText(r, rec::kEmpnumber, number);
    r[rec::kFlag.offset] = 1;
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  Tcbuf tc{};
  for (int z = 1; z <= kZoneCount; ++z) EncodeText(tc, ZoneNameField(z), "Zone");
  std::ofstream(dir / kZoneFileName, std::ios::binary)
      .write(reinterpret_cast<const char*>(tc.data()), static_cast<std::streamsize>(tc.size()));
}

}  // namespace ferrow
