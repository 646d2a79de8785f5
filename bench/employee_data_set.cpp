/*
 * Generates the benchmarks' input directory: a callback makes each record, whose raw bytes go out
 * back to back with no header, and the zone file follows.
 */
#include "bench/employee_data_set.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tests/support/record_builder.h"
#include "tests/support/zone_names.h"

namespace ferrow {

std::string BenchEmployeeNumber(std::size_t i) {
  char number[8];
  // The modulo keeps five digits, so i = 100000 gives 00000 again and larger sets repeat numbers.
  std::snprintf(number, sizeof number, "%05zu", i % 100000);
  return number;
}

void WriteEmployees(const std::filesystem::path& file, std::size_t employees,
                    const std::function<Record(std::size_t)>& make) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  for (std::size_t i = 0; i < employees; ++i) {
    const Record r = make(i);
    out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
  }
  // Closing flushes the buffer, so the one check below catches a failed open, write or flush.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

void WriteEmployeeDataSet(const std::filesystem::path& dir, std::size_t employees) {
  // An ofstream creates no missing directories, so this comes first.
  std::filesystem::create_directories(dir);
  WriteEmployees(dir / kEmployeeFileName, employees, [](std::size_t i) {
    const std::string number = BenchEmployeeNumber(i);
    return RecordBuilder().Name("Employee", number).Number(number).Zones({1}).Build();
  });
  WriteZoneFile(dir / kZoneFileName);
}

}  // namespace ferrow
