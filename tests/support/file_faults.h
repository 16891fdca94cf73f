// Faults of the disk and of other copies of the game that a test can make for root too: writes
// that fail past a size (a full disk or a quota, through the file-size limit), a folder that takes
// no new file (made immutable), and another process holding a save's lock while it works.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace cv::test {

// Every write past the given size fails (EFBIG) while the object lives, as on a full disk.
class WritesFailPast {
 public:
  explicit WritesFailPast(size_t bytes);
  ~WritesFailPast();
  WritesFailPast(const WritesFailPast&) = delete;
  WritesFailPast& operator=(const WritesFailPast&) = delete;

 private:
  unsigned long old_limit_ = 0;
  void (*old_handler_)(int) = nullptr;
};

// The folder takes no new file, and none of its files can be removed or renamed, while the object
// lives; its files themselves can still be written. For root it is made immutable (chattr +i),
// since root writes into any folder whatever its mode; for anyone else its write bits are taken
// away, which holds them off as well. made() is false where neither could be done (a file system
// with no such flag), and a test that needs it must then fail, not pass unseen.
class ImmutableFolder {
 public:
  explicit ImmutableFolder(const std::string& path);
  ~ImmutableFolder();
  ImmutableFolder(const ImmutableFolder&) = delete;
  ImmutableFolder& operator=(const ImmutableFolder&) = delete;

  bool made() const { return made_; }
  // What a new file there meets: EPERM in an immutable folder, EACCES in one without write bits.
  int refusal() const;

 private:
  static constexpr mode_t kImmutable = ~mode_t{0};
  std::string path_;
  mode_t old_mode_ = kImmutable;
  bool made_ = false;
};

// The file itself is immutable while the object lives: it can be read, but neither written,
// renamed over nor removed (a rename over it fails with EPERM, for root too). Only root can make
// it so: a test that needs it calls KU_SKIP_UNLESS_ROOT first.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path);
  ~ImmutableFile();
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;

  bool made() const { return made_; }

 private:
  std::string path_;
  bool made_ = false;
};

// Gives this process a mount table of its own, so that what it mounts is gone with it: for root at
// once, for anyone else inside a user namespace of its own where it is root (as `unshare -U -r -m`
// does), which needs a process of one thread and a machine that allows such namespaces. Empty when
// it has one, else what failed. Within the user namespace the process is root only over its own
// files, and geteuid() says 0: RunningAsRoot() still tells the truth.
std::string OwnMountNamespace();

// A disk that fills during the session: a small file system mounted over the folder (what was in
// it hidden while it lives), which Fill() fills up once the test has written its files into it.
// problem() is empty once it is mounted.
class FullDisk {
 public:
  explicit FullDisk(const std::string& folder);
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  const std::string& problem() const { return problem_; }
  void Fill();

 private:
  std::string folder_;
  std::string problem_;
};

// strace attached to this very process while the object lives, injecting the faults its arguments
// name (say {"-P", file, "-e", "inject=read:error=EIO:when=2"}: the second read of that file fails).
// The constructor returns once strace is tracing; problem() is empty then, else says what failed.
class InjectedFaults {
 public:
  explicit InjectedFaults(const std::vector<std::string>& strace_arguments);
  ~InjectedFaults();
  InjectedFaults(const InjectedFaults&) = delete;
  InjectedFaults& operator=(const InjectedFaults&) = delete;

  const std::string& problem() const { return problem_; }

 private:
  pid_t pid_ = -1;
  std::string marker_;
  std::string problem_;
};

// Every fsync of this process while the object lives, in order: the path its descriptor had, and
// whether it was a folder. The test support's own fsync stands in front of the system's for every
// caller in the program (the product's saves and the score server's too), and passes each call on.
class FsyncLog {
 public:
  struct Sync {
    std::string path;  // with no trailing "/"
    bool folder = false;
  };
  FsyncLog();
  ~FsyncLog();
  FsyncLog(const FsyncLog&) = delete;
  FsyncLog& operator=(const FsyncLog&) = delete;

  std::vector<Sync> syncs() const;
  // The syncs of the folder (a trailing "/" optional), and those of files whose names begin with
  // the given start (a temporary file beside the save is named for it).
  int FolderSyncs(const std::string& folder) const;
  int FileSyncs(const std::string& name_start) const;
};

// A child process that takes the lock at lock_path as a save of another copy does, and then, once
// Go() lets it, runs work while it still holds the lock; the lock is given back when work is done
// and the child ends. The constructor returns once the child holds the lock.
class CopyHoldingLock {
 public:
  CopyHoldingLock(const std::string& lock_path, std::function<void()> work);
  ~CopyHoldingLock();
  CopyHoldingLock(const CopyHoldingLock&) = delete;
  CopyHoldingLock& operator=(const CopyHoldingLock&) = delete;

  // Empty once the child holds the lock, else what went wrong.
  const std::string& problem() const { return problem_; }
  void Go();
  // Waits for the child to end; empty when it ended well, else how it ended.
  std::string Wait();

 private:
  pid_t pid_ = -1;
  int go_fd_ = -1;
  std::string problem_;
};

// What is missing of the word a save gives when it waited for another copy's lock: the comment
// posted, and its one log line (given) naming the file. Empty when both are there.
std::string SaveWaitNotShown(const std::vector<std::string>& log, const std::string& file_name);

// Runs the function in a child process as the unprivileged user nobody (65534), logging to log,
// and returns what it returned; 10 when the child could not become that user, -1 when it did not
// end by itself. Root reads every file, so a test of a file the player cannot read needs this.
int RunAsNobody(const std::string& log, const std::function<int()>& run);

// As RunAsNobody for root; for anyone else, in a child that stays that user, whom a file's or a
// folder's modes hold off as they hold off nobody (root's modes do not hold root).
int RunAsOrdinaryUser(const std::string& log, const std::function<int()>& run);

}  // namespace cv::test
