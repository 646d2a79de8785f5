// tcinit.dat, the names of the ten zones (job types): their fields, decoding and reading.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "ferrow/data/record_layout.h"

namespace ferrow {

// The name of zone z (1..10) in tcinit.dat: a text of capacity 20 at 21 * z.
Field ZoneNameField(int z);

// The decoded zone names; zone[z - 1] is the name of zone z.
struct entry1 {
  std::array<std::string, kZoneCount> zone;
};

entry1 DecodeZoneNames(std::span<const std::uint8_t> tcbuf);

// Copies the first bytes of a zone-name file into tcbuf; a shorter file leaves the rest of
// tcbuf as it was.
void FillTcbuf(std::span<const std::uint8_t> bytes, Tcbuf& tcbuf);

// Reads tcinit.dat (at most its first kTcbufSize bytes) into tcbuf. On failure tcbuf is left
// unchanged and the error is returned.
std::error_code ReadTcinit(const std::filesystem::path& path, Tcbuf& tcbuf);

}  // namespace ferrow
