// The in-place rewrite on a disk with no block and no inode left, where the file system cannot
// reserve room (fallocate answers EOPNOTSUPP, as on NFS before 4.2 and most FUSE mounts): the old
// file stays whole until the room for the new one is really had.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/file_faults.h"
#include "support/harness.h"
#include "support/privileges.h"

namespace cv::plat {
namespace {

using test::GameFolder;

// From here on fallocate fails with EOPNOTSUPP in this process, whatever the file system.
bool FallocateUnsupported() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_fallocate, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Writes until the file system has no room left; the file stays open to be emptied later.
int FillBlocks(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const std::string block(4096, 'f');
  while (fd >= 0 && write(fd, block.data(), block.size()) > 0) {
  }
  return fd;
}

// Makes empty files until no inode is left.
void FillInodes(const std::string& dir) {
  for (int k = 0;; ++k) {
    const int fd = open((dir + "inode" + std::to_string(k)).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    close(fd);
  }
}

std::vector<std::string> Games(int count, const char* word) {
  std::vector<std::string> lines;
  for (int k = 0; k < count; ++k) lines.push_back(word + std::string(" game ") + std::to_string(k) + std::string(90, '.'));
  return lines;
}

std::string Bytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + "\r\n";
  return bytes;
}

// What the child saw, sent back whole through a pipe.
struct Seen {
  char problem[200] = {};  // empty when the disk was made as it should be
  char no_namespace[200] = {};  // why no mount table of its own could be had, if it could not
  Saved full_disk_saved = Saved::kReplaced;
  bool full_disk_kept_old = false;
  Saved room_saved = Saved::kNot;
  int room_because = 0;
  bool room_wrote_new = false;
};

// In a child with a mount namespace of its own, so the small tmpfs is gone with it whatever happens
// (for a tester who is not root, inside a user namespace of the child's own).
Seen SaveOnAFullDisk(const std::string& dir) {
  Seen seen;
  const auto fail = [&seen](const std::string& what) {
    std::snprintf(seen.problem, sizeof seen.problem, "%s: %s", what.c_str(), std::strerror(errno));
    return seen;
  };
  const std::string no_namespace = test::OwnMountNamespace();
  if (!no_namespace.empty()) {
    std::snprintf(seen.no_namespace, sizeof seen.no_namespace, "%s", no_namespace.c_str());
    return seen;
  }
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=256k,nr_inodes=32,mode=0755") != 0) return fail("no tmpfs");
  const std::string path = dir + "nuscores.dat";
  const std::vector<std::string> old_games = Games(30, "old");  // one page of the tmpfs
  const std::vector<std::string> new_games = Games(60, "new");  // two
  GameFolder::WriteFile(path, Bytes(old_games));
  const int filler = FillBlocks(dir + "filler");
  if (filler < 0) return fail("no filler");
  FillInodes(dir);
  if (!FallocateUnsupported()) return fail("no seccomp filter");

  seen.full_disk_saved = SaveLines(path, new_games, {.private_file = true}).saved;
  seen.full_disk_kept_old = GameFolder::ReadFile(path) == Bytes(old_games);
  // Room for the blocks, still none for a file: the rewrite goes in place and says why.
  if (ftruncate(filler, 0) != 0) return fail("the filler stays");
  const SaveResult room = SaveLines(path, new_games, {.private_file = true});
  seen.room_saved = room.saved;
  seen.room_because = room.in_place_because;
  seen.room_wrote_new = GameFolder::ReadFile(path) == Bytes(new_games);
  return seen;
}

TEST(FullDiskTest, InPlaceRewriteKeepsTheOldFileUntilItHasTheRoom) {
  GameFolder folder(false);
  const std::string dir = folder.root() + "small/";
  std::filesystem::create_directory(dir);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t parent = getpid();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    test::EndWithParent(parent);
    close(out[0]);
    const Seen seen = SaveOnAFullDisk(dir);
    _exit(write(out[1], &seen, sizeof seen) == static_cast<ssize_t>(sizeof seen) ? 0 : 1);
  }
  close(out[1]);
  Seen seen;
  const ssize_t got = read(out[0], &seen, sizeof seen);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof seen)) << "the child ended with status " << status;
  if (seen.no_namespace[0] != '\0' && !test::RunningAsRoot()) {
    GTEST_SKIP() << "needs a mount namespace of its own for a small tmpfs (root, or a user namespace as "
                    "unshare -U -r -m makes): "
                 << seen.no_namespace;
  }
  ASSERT_STREQ(seen.no_namespace, "");
  ASSERT_STREQ(seen.problem, "");
  EXPECT_EQ(seen.full_disk_saved, Saved::kNot);
  EXPECT_TRUE(seen.full_disk_kept_old) << "old bytes overwritten before the room was had";
  EXPECT_EQ(seen.room_saved, Saved::kInPlace);
  EXPECT_EQ(seen.room_because, ENOSPC);
  EXPECT_TRUE(seen.room_wrote_new);
}

}  // namespace
}  // namespace cv::plat
