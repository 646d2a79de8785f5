/*
 * Feeds mount-table text to DriveTableFromMounts and checks which drive number each mount gets,
 * with A as 1 and C as 3.
 */
#include "installer/dos/host_mounts.h"

#include <gtest/gtest.h>

#include <string_view>

namespace dos {
namespace {

// A prefix match, so the partition /dev/sdb1 counts as removable along with the whole disk.
bool SdbIsRemovable(std::string_view source) { return source.starts_with("/dev/sdb"); }

TEST(HostMountsTest, OrdersFloppiesRootLocalDisksThenNetwork) {
  const char* mounts =
      "proc /proc proc rw 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "server:/export /mnt/nfs nfs4 rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "/dev/sdb1 /media/usb\\040stick vfat rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/loop0 /snap/core squashfs ro 0 0\n"
      "//nas/share /mnt/smb cifs rw 0 0\n"
      "/dev/sdc1 /srv ext4 rw 0 0\n";
  // /home precedes / in the text, yet / gets 3 and /home 4. The repeated / line adds no second
  // drive, and proc, sysfs, tmpfs and the squashfs loop mount get none, so 8 stays empty.
  DriveTable t = DriveTableFromMounts(mounts, SdbIsRemovable);
  ASSERT_TRUE(t.Find(1));
  EXPECT_EQ(t.Find(1)->kind, DriveKind::kFloppy1440K);
  EXPECT_EQ(t.Find(1)->Root(), "/media/usb stick");
  EXPECT_FALSE(t.Find(2));
  EXPECT_EQ(t.Find(3)->Root(), "/");
  EXPECT_EQ(t.Find(3)->kind, DriveKind::kFixed);
  EXPECT_EQ(t.Find(4)->Root(), "/home");
  EXPECT_EQ(t.Find(5)->Root(), "/srv");
  EXPECT_EQ(t.Find(6)->Root(), "/mnt/nfs");
  EXPECT_EQ(t.Find(6)->kind, DriveKind::kRemote);
  EXPECT_EQ(t.Find(7)->Root(), "/mnt/smb");
  EXPECT_FALSE(t.Find(8));
}

TEST(HostMountsTest, WithoutARootMountStillHasC) {
  DriveTable t = DriveTableFromMounts("overlay / overlay rw 0 0\n", SdbIsRemovable);
  ASSERT_TRUE(t.Find(3));
  EXPECT_EQ(t.Find(3)->Root(), "/");
  EXPECT_FALSE(t.Find(1));
}

}  // namespace
}  // namespace dos
