// Decoding and reading of tcinit.dat.
#include "ferrow/data/zone_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "ferrow/data/file_io.h"

namespace ferrow {
namespace {

constexpr std::size_t kZoneFieldStride = 21;
constexpr std::size_t kZoneFieldCapacity = 20;

}  // namespace

Field ZoneNameField(int z) {
  // Zone 1 starts at byte 21 and zone 10 at 210; the first 21 bytes belong to no zone.
  return {"zone name", kZoneFieldStride * static_cast<std::size_t>(z), kZoneFieldStride,
          kZoneFieldCapacity};
}

DecodedZoneNames DecodeZoneNames(std::span<const std::uint8_t> zone_record) {
  DecodedZoneNames names;
  for (int z = 1; z <= kZoneCount; ++z)
    names.zone[z - 1] = DecodeText(zone_record, ZoneNameField(z));
  return names;
}

void FillZoneRecord(std::span<const std::uint8_t> bytes, ZoneRecord& zone_record) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), zone_record.size()), zone_record.begin());
}

std::error_code ReadZoneRecord(const std::filesystem::path& path, ZoneRecord& zone_record) {
  std::error_code ec;
  const int fd = OpenRegularFile(path, O_RDONLY, ec);
  if (fd < 0) return ec;
  // Reading into a local buffer keeps the caller's record intact when the read fails midway.
  ZoneRecord read{};
  const ByteRead r = PreadFully(fd, 0, read);
  ::close(fd);
  if (r.error) return r.error;
  // Only the bytes actually read are passed on; the whole buffer would overwrite the caller's
  // remaining bytes with zeros after a short file.
  FillZoneRecord(std::span(read).first(r.bytes), zone_record);
  return {};
}

}  // namespace ferrow
