// The employee file both lookup benchmarks search: `employees` records with the numbers
// 00000, 00001, ... (first name "Employee", last name the number, zone 1 permitted), and a
// tcinit.dat of ten zones, written into a directory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ferrow {

// The number of the employee in record i.
std::string BenchEmployeeNumber(std::size_t i);

void WriteEmployeeDataSet(const std::filesystem::path& dir, std::size_t employees);

}  // namespace ferrow
