// Disk faults through the kernel's own limits and flags, and a locking child through fork and pipes.
#include "support/file_faults.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>

#include "engine/comments.h"
#include "engine/debug_log.h"
#include "engine/save_wait_screen.h"
#include "platform/files.h"
#include "support/privileges.h"

namespace {

// Held around each use of g_fsyncs, since fsync may be called on one thread while a test reads the
// list on another.
std::mutex g_fsync_mutex;
// Atomic because fsync looks at it without the mutex; while it is false a call goes straight on to
// the C library.
std::atomic<bool> g_fsync_logging{false};
std::vector<cv::test::FsyncLog::Sync> g_fsyncs;

}  // namespace

// The program's own fsync comes before the C library's for every caller in it.
extern "C" int fsync(int fd) {
  // RTLD_NEXT finds the definition of fsync that comes after this one, so the call at the end does
  // not come back here. It is looked up once.
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (g_fsync_logging) {
    // readlink and fstat may change errno, so the caller's value is put back before the real call.
    const int saved = errno;
    char path[PATH_MAX];
    // The descriptor's link in /proc gives the path it was opened by, links resolved. readlink
    // adds no ending zero, so the text is built from n; a failure leaves the path empty.
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof path - 1);
    struct stat st {};
    const bool folder = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
    std::lock_guard<std::mutex> hold(g_fsync_mutex);
    // Recorded before the real call, so a sync that then fails is in the list too.
    g_fsyncs.push_back({n > 0 ? std::string(path, static_cast<size_t>(n)) : "", folder});
    errno = saved;
  }
  return real(fd);
}

namespace cv::test {

FsyncLog::FsyncLog() {
  std::lock_guard<std::mutex> hold(g_fsync_mutex);
  // The list is one for the whole process, not one for each object: a second FsyncLog would empty
  // the first one's list, and whichever ends first stops the logging for both.
  g_fsyncs.clear();
  g_fsync_logging = true;
}

FsyncLog::~FsyncLog() { g_fsync_logging = false; }

std::vector<FsyncLog::Sync> FsyncLog::syncs() const {
  // The list is copied under the lock, so the caller can walk it while other threads go on
  // syncing.
  std::lock_guard<std::mutex> hold(g_fsync_mutex);
  return g_fsyncs;
}

int FsyncLog::FolderSyncs(const std::string& folder) const {
  std::string wanted = folder;
  while (wanted.size() > 1 && wanted.back() == '/') wanted.pop_back();
  char real[PATH_MAX];
  // The recorded paths have their links resolved, so the folder's must be too or nothing would
  // match. A folder that is gone is compared by the name given.
  if (realpath(wanted.c_str(), real) != nullptr) wanted = real;
  const auto all = syncs();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const Sync& sync) { return sync.folder && sync.path == wanted; }));
}

int FsyncLog::FileSyncs(const std::string& name_start) const {
  std::string wanted = name_start;
  // The folder's real path, as the descriptor's link gives it.
  const size_t slash = wanted.rfind('/');
  char real[PATH_MAX];
  // Only the folder part is resolved, since the start of a name need not be a file that exists.
  // With /tmp/link pointing to /data, "/tmp/link/save" becomes "/data/save", which then counts
  // "/data/save" and "/data/save.tmp".
  if (slash != std::string::npos && realpath(wanted.substr(0, slash).c_str(), real) != nullptr) {
    wanted = std::string(real) + wanted.substr(slash);
  }
  const auto all = syncs();
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](const Sync& sync) {
    return !sync.folder && sync.path.compare(0, wanted.size(), wanted) == 0;
  }));
}

WritesFailPast::WritesFailPast(size_t bytes) {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  old_limit_ = limit.rlim_cur;
  // Without the signal a write past the limit fails with EFBIG instead of ending the process.
  old_handler_ = signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard one stays as read, so a process without privileges
  // may raise the soft one again at the end. The limit is on a file's size: at 100, a write of 20
  // bytes at offset 90 puts down 10, and the next one fails.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

WritesFailPast::~WritesFailPast() {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_limit_;
  // The limit goes back before the signal's handler does; the other way round, a write in between
  // could still end the process.
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, old_handler_);
}

namespace {

bool SetImmutable(const std::string& path, bool on) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The flags are read first because setting them replaces the whole set; the file's other flags
  // must come through unchanged. A file system without such flags fails here.
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  close(fd);
  return ok;
}

}  // namespace

ImmutableFolder::ImmutableFolder(const std::string& path) : path_(path) {
  if (RunningAsRoot()) {
    // old_mode_ keeps kImmutable on this way, which is how the destructor and refusal() know that
    // the flag was used and not the mode.
    made_ = SetImmutable(path, true);
    return;
  }
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return;
  // The mask keeps the permission bits with setuid, setgid and sticky, so a real mode can never
  // equal kImmutable, which has all bits set.
  old_mode_ = st.st_mode & 07777;
  // 0755 becomes 0555: reading and entering stay allowed.
  made_ = chmod(path.c_str(), old_mode_ & ~mode_t{0222}) == 0;
}

ImmutableFolder::~ImmutableFolder() {
  if (!made_) return;
  if (old_mode_ == kImmutable) {
    SetImmutable(path_, false);
  } else {
    chmod(path_.c_str(), old_mode_);
  }
}

int ImmutableFolder::refusal() const { return old_mode_ == kImmutable ? EPERM : EACCES; }

ImmutableFile::ImmutableFile(const std::string& path) : path_(path) { made_ = SetImmutable(path, true); }

ImmutableFile::~ImmutableFile() {
  if (made_) SetImmutable(path_, false);
}

std::string OwnMountNamespace() {
  // Read before unshare: inside a new user namespace with no map yet, both calls would give the
  // overflow id instead.
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (!RunningAsRoot()) {
    // With both flags in one call the kernel makes the user namespace first and the mount
    // namespace inside it, which gives this process the right to mount there.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no user namespace of its own (unshare -U -m): ") + std::strerror(errno);
    }
    // This user, and no other, is root inside.
    const auto write_file = [](const char* path, const std::string& text) {
      const int fd = open(path, O_WRONLY | O_CLOEXEC);
      // The kernel takes a map in a single write, so a short write counts as failure and is not
      // continued.
      const bool ok = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) close(fd);
      return ok;
    };
    // The order matters: without privileges gid_map can be written only after setgroups is denied.
    // For user 1000 the map reads "0 1000 1": id 0 inside is 1000 outside, for one id.
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return std::string("the user namespace's user map could not be written: ") + std::strerror(errno);
    }
  } else if (unshare(CLONE_NEWNS) != 0) {
    return std::string("no mount namespace of its own: ") + std::strerror(errno);
  }
  // A new mount namespace keeps the sharing of the one it was copied from; made private all the
  // way down, its mounts do not spread back.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("the mount table of its own stays shared: ") + std::strerror(errno);
  }
  return "";
}

FullDisk::FullDisk(const std::string& folder) : folder_(folder) {
  // Where it can, the process takes a mount table of its own first, so a test that dies leaves no
  // mount behind; a process with threads cannot, and unmounts at the end instead.
  static const bool own_mounts =
      unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  (void)own_mounts;
  if (mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) {
    problem_ = "no small file system could be mounted over " + folder + ": " + std::strerror(errno);
    // The empty name tells the destructor that there is nothing to unmount.
    folder_.clear();
  }
}

FullDisk::~FullDisk() {
  // MNT_DETACH takes the mount away even while a file in it is open, and the folder's former
  // content shows again.
  if (!folder_.empty()) umount2(folder_.c_str(), MNT_DETACH);
}

void FullDisk::Fill() {
  const int fd = open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string block(4096, 'x');
  // Whole blocks until one no longer goes in, then single bytes for what is left of the space. The
  // filler stays in place, since removing it would free the disk again.
  while (write(fd, block.data(), block.size()) > 0) {
  }
  while (write(fd, block.data(), 1) > 0) {
  }
  close(fd);
}

InjectedFaults::InjectedFaults(const std::vector<std::string>& strace_arguments) {
  // strace traces the marker too, and answers a look at it with an error of its own once it
  // traces: the sign that every later call is seen.
  char pattern[] = "/tmp/kestrow-strace-XXXXXX";
  const int marker_fd = mkstemp(pattern);
  if (marker_fd < 0) {
    problem_ = "no marker file";
    return;
  }
  close(marker_fd);
  marker_ = pattern;
  // The caller's arguments come after these, so their -P adds a path to the marker's and their -e
  // adds a fault. The process id is taken before the fork, so it is the test's and not the
  // child's.
  std::vector<std::string> words = {"strace", "-qq", "-o", "/dev/null", "-p", std::to_string(getpid()),
                                    "-P", marker_, "-e", "inject=faccessat,faccessat2,access:error=ENOTNAM"};
  words.insert(words.end(), strace_arguments.begin(), strace_arguments.end());
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    EndWithParent(parent);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execvp("strace", argv.data());
    // Reached only when strace could not be started; the loop below then finds the child ended.
    _exit(127);
  }
  if (pid_ < 0) {
    problem_ = "no fork";
    return;
  }
  // About a minute in all: 60000 tries, a millisecond apart. The marker exists, so access succeeds
  // until strace answers in its place.
  for (int tries = 0; tries < 60000; ++tries) {
    if (access(marker_.c_str(), F_OK) != 0 && errno == ENOTNAM) return;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // The child has been reaped and its id may be given to another process, so the destructor
      // must not signal it.
      pid_ = -1;
      problem_ = "strace ended before it traced (is it installed? may it trace this process?)";
      return;
    }
    usleep(1000);
  }
  problem_ = "strace did not begin to trace";
}

InjectedFaults::~InjectedFaults() {
  if (pid_ > 0) {
    // strace lets the process go on untraced when it is asked to end.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  if (!marker_.empty()) unlink(marker_.c_str());
}

CopyHoldingLock::CopyHoldingLock(const std::string& lock_path, std::function<void()> work) {
  int held[2];
  int go[2];
  if (pipe(held) != 0 || pipe(go) != 0) {
    problem_ = "no pipe";
    return;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ == 0) {
    EndWithParent(parent);
    // The child drops the ends it does not use. With its own copy of go[1] open, its read would
    // never see the parent close the pipe.
    close(held[0]);
    close(go[1]);
    int code = 0;
    try {
      const plat::FileLock lock(lock_path);
      if (lock.outcome() != plat::FileLock::Outcome::kHeld) _exit(3);
      const char byte = 'h';
      if (write(held[1], &byte, 1) != 1) _exit(3);
      char ignored;
      // When the parent closes the pipe without Go(), read returns 0 and the child ends without
      // doing the work.
      if (read(go[0], &ignored, 1) != 1) _exit(3);
      // The lock's scope ends with the try block, whether work returns or throws; _exit alone
      // would run no destructor.
      work();
    } catch (...) {
      code = 2;
    }
    // Without the test program's exit handlers or its buffered output flushed twice.
    _exit(code);
  }
  // With the parent's copy closed, a child that dies early closes the pipe's last write end: poll
  // wakes and read returns 0, so the failure is known at once and not after the minute.
  close(held[1]);
  close(go[0]);
  go_fd_ = go[1];
  if (pid_ < 0) {
    problem_ = "no fork";
    close(held[0]);
    return;
  }
  pollfd p{held[0], POLLIN, 0};
  char byte = 0;
  if (poll(&p, 1, 60000) <= 0 || read(held[0], &byte, 1) != 1) problem_ = "the child did not take the lock";
  close(held[0]);
}

CopyHoldingLock::~CopyHoldingLock() {
  if (go_fd_ >= 0) close(go_fd_);
  if (pid_ > 0) {
    // Killed outright, so a child that is still waiting or stuck in its work cannot hold up the
    // test. After Wait() pid_ is -1 and this is passed over.
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void CopyHoldingLock::Go() {
  const char byte = 'g';
  if (write(go_fd_, &byte, 1) != 1) problem_ = "the child is gone";
}

std::string CopyHoldingLock::Wait() {
  int status = 0;
  if (pid_ <= 0 || waitpid(pid_, &status, 0) != pid_) return "no child to wait for";
  // Reaped now: a second Wait() finds no child, and the destructor signals nobody.
  pid_ = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return WIFEXITED(status) ? "the child ended with code " + std::to_string(WEXITSTATUS(status))
                           : "the child ended by signal " + std::to_string(WTERMSIG(status));
}

std::string SaveWaitNotShown(const std::vector<std::string>& log, const std::string& file_name) {
  const std::string end = " s for another copy of the game to save " + file_name;
  // Exactly one line is accepted, such as "\tWaited 2 s for another copy of the game to save
  // a.sav"; the number itself is not checked. The size is tested first, so log[0] is not touched
  // in an empty log.
  if (log.size() != 1 || !log[0].starts_with("\tWaited ") || !log[0].ends_with(end)) {
    return "the log does not say how long the save waited: " + (log.empty() ? "(empty)" : log[0]);
  }
  const bool posted = std::any_of(comments.begin(), comments.end(),
                                  [](const auto& c) { return c->txt == kSaveWaitComment; });
  return posted ? "" : "no comment said that the save waits";
}

namespace {

int RunInChild(bool as_nobody, const std::string& log, const std::function<int()>& run) {
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user is no longer root, the process may not change its group.
    if (as_nobody && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    EndWithParent(parent);
    // Opened after the change of user, so the log must lie where that user may write.
    OpenDebugLog(log);
    const int code = run();
    CloseDebugLog();
    // Only the low eight bits reach the parent: a result of 256 would arrive as 0.
    _exit(code);
  }
  int status = -1;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

int RunAsNobody(const std::string& log, const std::function<int()>& run) { return RunInChild(true, log, run); }

int RunAsOrdinaryUser(const std::string& log, const std::function<int()>& run) {
  // Only root changes user here; anyone else lacks the right to and runs as they are.
  return RunInChild(RunningAsRoot(), log, run);
}

}  // namespace cv::test
