// The employee file both lookup benchmarks search: `employees` records with the numbers
// 00000, 00001, ... (first name "Employee", last name the number, zone 1 permitted), and a
// tcinit.dat of the tests' ten zone names, written into a directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

#include "ferrow/data/record_layout.h"

namespace ferrow {

// The number of the employee in record i.
std::string BenchEmployeeNumber(std::size_t i);

// Writes an employee file of `employees` records, record i being make(i), one record at a time
// (a large data set never sits in memory whole).
void WriteEmployees(const std::filesystem::path& file, std::size_t employees,
                    const std::function<Record(std::size_t)>& make);

void WriteEmployeeDataSet(const std::filesystem::path& dir, std::size_t employees);

}  // namespace ferrow
