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
  return {"zone name", kZoneFieldStride * static_cast<std::size_t>(z), kZoneFieldStride,
          kZoneFieldCapacity};
}

entry1 DecodeZoneNames(std::span<const std::uint8_t> tcbuf) {
  entry1 names;
  for (int z = 1; z <= kZoneCount; ++z) names.zone[z - 1] = DecodeText(tcbuf, ZoneNameField(z));
  return names;
}

void FillTcbuf(std::span<const std::uint8_t> bytes, Tcbuf& tcbuf) {
  std::copy_n(bytes.begin(), std::min(bytes.size(), tcbuf.size()), tcbuf.begin());
}

std::error_code ReadTcinit(const std::filesystem::path& path, Tcbuf& tcbuf) {
  std::error_code ec;
  const int fd = OpenRegularFile(path, O_RDONLY, ec);
  if (fd < 0) return ec;
  Tcbuf read{};
  const ByteRead r = PreadFully(fd, 0, read);
  ::close(fd);
  if (r.error) return r.error;
  FillTcbuf(std::span(read).first(r.bytes), tcbuf);
  return {};
}

}  // namespace ferrow
