// The operating-system version, drive geometry and free space, and the open
// mode of the library's own files.
#include <cstdint>

#include "screen/files.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/settings.h"

namespace virn {

void DOSVER(Runtime& rt, int& major, int& minor) {
  PlatformSettings defaults;
  const PlatformSettings& s = rt.platform ? *rt.platform : defaults;
  major = (major & ~0xFF) | (s.dos_major & 0xFF);
  minor = (minor & ~0xFF) | (s.dos_minor & 0xFF);
}

int DRVINFO(Runtime& rt, std::string_view drive, int& media, int& sectors_per_cluster,
            int& total_clusters, int& bytes_per_sector, int& free_clusters) {
  if (drive.empty()) return dos_error::kInvalidDrive;
  // The drive number is the character's code less 40h: "@" the current
  // drive, "A" drive 1. A lower-case letter names no drive.
  const int number = static_cast<unsigned char>(drive.front()) - 0x40;
  if (number < 0 || number > 26) return dos_error::kInvalidDrive;
  const char letter = number == 0 ? '@' : static_cast<char>('A' + number - 1);

  DiskSpace space;
  int status = dos_error::kInvalidDrive;
  if (rt.dos) {
    status = rt.dos->disk_space(letter, &space);
  } else if (rt.drives) {
    const char l = letter == '@' ? rt.drives->current() : letter;
    status = rt.drives->space(l, &space).dos;
  }
  if (status != 0) return status;

  media = space.media;
  sectors_per_cluster = space.sectors_per_cluster;
  total_clusters = space.total_clusters;
  bytes_per_sector = space.bytes_per_sector;
  free_clusters = space.free_clusters;

  // Drives too large for a diskette report the fixed-disk descriptor, so
  // the file opener and the diskette checks take them for fixed disks.
  const uint32_t cluster_bytes = uint32_t(space.sectors_per_cluster) * space.bytes_per_sector;
  if (cluster_bytes >= 65536 || cluster_bytes * uint32_t(space.total_clusters) / 65536 > 64) media = 0xF8;
  return 0;
}

DriveInfo DRVINFO(Runtime& rt, std::string_view drive) {
  DriveInfo info;
  info.status = DRVINFO(rt, drive, info.media, info.sectors_per_cluster, info.total_clusters,
                        info.bytes_per_sector, info.free_clusters);
  return info;
}

void OPENMODE(Runtime& rt, int mode) { rt.library.open_mode = static_cast<uint8_t>(mode & 0xFF); }

}  // namespace virn
