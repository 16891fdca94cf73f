// Files and folders over POSIX, and the 8-bit CR LF text streams.
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>

namespace cv::plat {

namespace {

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::kFile;
  if (S_ISDIR(mode)) return FileKind::kFolder;
  if (S_ISFIFO(mode)) return FileKind::kFifo;
  if (S_ISCHR(mode)) return FileKind::kCharacterDevice;
  if (S_ISBLK(mode)) return FileKind::kBlockDevice;
  if (S_ISSOCK(mode)) return FileKind::kSocket;
  return FileKind::kLinkLoop;  // only a link is left, and stat follows every link that ends
}

}  // namespace

FileKind KindOf(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0) return KindOfMode(st.st_mode);
  return errno == ELOOP ? FileKind::kLinkLoop : FileKind::kNothing;
}

const char* FileKindText(FileKind kind) {
  switch (kind) {
    case FileKind::kNothing: return "nothing";
    case FileKind::kFile: return "a file";
    case FileKind::kFolder: return "a folder";
    case FileKind::kFifo: return "a FIFO";
    case FileKind::kCharacterDevice: return "a character device";
    case FileKind::kBlockDevice: return "a block device";
    case FileKind::kSocket: return "a socket";
    case FileKind::kLinkLoop: return "a loop of links";
  }
  return "nothing";
}

std::string FullPath(const std::string& path) {
  return !path.empty() && path.front() == '/' ? path : CurrentDir() + path;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

bool ChangeDir(const std::string& path) { return chdir(path.c_str()) == 0; }

std::string CurrentDir() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return "";
  return std::string(buffer) + "/";
}

namespace {
std::string g_program_dir_override;
}

void SetProgramDirForTesting(const std::string& path) { g_program_dir_override = path; }

std::string ProgramDir() {
  if (!g_program_dir_override.empty()) return g_program_dir_override;
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return CurrentDir();
  return FolderOf(std::string(buffer, static_cast<size_t>(n)));
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool CreateEmptyFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  return std::fclose(f) == 0;
}

bool FolderWritable(const std::string& folder) {
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  // A name of this process's own, so two programs sharing the folder never meet on the probe.
  const std::string probe = base + ".write-probe-" + std::to_string(getpid());
  const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return unlink(probe.c_str()) == 0;
}

bool MakeFolders(const std::string& path, std::string* failure) {
  // Each folder from the top down, so the one that fails is the one the player has to look at.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    const std::string folder = path.substr(0, end);
    if (!folder.empty() && mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      if (failure != nullptr) *failure = folder + ": " + std::strerror(errno);
      return false;
    }
    if (end == std::string::npos || end + 1 == path.size()) break;
  }
  if (KindOf(path) == FileKind::kFolder) return true;
  if (failure != nullptr) *failure = path + ": " + std::strerror(ENOTDIR);
  return false;
}

namespace {

// A relative value is no answer: it would name a folder inside whatever folder is current.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20)) {
    buffer.resize(buffer.size() * 2);
  }
  return found != nullptr && found->pw_dir != nullptr ? found->pw_dir : "";
}

}  // namespace

std::string PlayerFolder(const std::string& maker, const std::string& program, std::string* home_out) {
  if (home_out != nullptr) home_out->clear();
  std::string data = AbsoluteVariable("XDG_DATA_HOME");
  if (data.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    if (home_out != nullptr) *home_out = home;
    data = home + (home.back() == '/' ? "" : "/") + ".local/share";
  }
  if (data.back() != '/') data += '/';
  return data + maker + "/" + program + "/";
}

int OpenFileToRead(const std::string& path, TextReader::Found* found_out, std::string* problem_out) {
  using Found = TextReader::Found;
  Found found = Found::kFile;
  std::string problem;
  const auto refuse = [&](Found what, std::string why) {
    found = what;
    problem = std::move(why);
  };
  const auto failed_with = [&](int error) {
    if (error == ENOENT || error == ENOTDIR) refuse(Found::kNothing, "");
    else refuse(Found::kUnreadable, std::strerror(error));
  };
  // Looked at before it is opened, so no device is opened at all (opening some does something);
  // and again once open, since the name may have changed in between.
  struct stat st{};
  int fd = -1;
  if (stat(path.c_str(), &st) != 0) {
    failed_with(errno);
  } else if (!S_ISREG(st.st_mode)) {
    refuse(Found::kNotAFile, FileKindText(KindOfMode(st.st_mode)));
  } else if ((fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
    failed_with(errno);
  } else if (fstat(fd, &st) != 0) {
    refuse(Found::kUnreadable, std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    refuse(Found::kNotAFile, FileKindText(KindOfMode(st.st_mode)));
  }
  if (fd >= 0 && found != Found::kFile) {
    close(fd);
    fd = -1;
  }
  if (found_out != nullptr) *found_out = found;
  if (problem_out != nullptr) *problem_out = std::move(problem);
  return fd;
}

TextReader::TextReader(const std::string& path, size_t max_bytes) {
  fd_ = OpenFileToRead(path, &found_, &problem_);
  if (fd_ < 0) return;
  struct stat st{};
  own_private_ = fstat(fd_, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 07777) == 0600;
  bytes_left_ = max_bytes;
  buffer_.resize(64 * 1024);
  eof_ = false;
  drained_ = false;
}

TextReader::~TextReader() { Close(); }

void TextReader::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  eof_ = true;
  drained_ = true;
  at_ = end_ = 0;
}

bool TextReader::Fill() {
  at_ = end_ = 0;
  if (fd_ < 0) return false;
  if (bytes_left_ == 0) {
    // One byte more says whether the file went on past the bytes allowed.
    char probe;
    ssize_t n;
    do n = read(fd_, &probe, 1);
    while (n < 0 && errno == EINTR);
    stopped_early_ = n > 0;
    return false;
  }
  while (true) {
    const ssize_t n = read(fd_, buffer_.data(), std::min(buffer_.size(), bytes_left_));
    if (n >= 0) {
      end_ = static_cast<size_t>(n);
      bytes_left_ -= end_;
      return n > 0;
    }
    if (errno == EINTR) continue;
    found_ = Found::kUnreadable;
    problem_ = std::strerror(errno);
    return false;
  }
}

int TextReader::Peek() {
  if (at_ == end_) {
    if (drained_ || !Fill()) {
      drained_ = true;
      return -1;
    }
  }
  return static_cast<unsigned char>(buffer_[at_]);
}

int TextReader::Next() {
  const int c = Peek();
  if (c >= 0) ++at_;
  return c;
}

std::string TextReader::ReadLine(size_t max_length, bool* too_long) {
  std::string line;
  if (too_long != nullptr) *too_long = false;
  if (fd_ < 0 || eof_) return line;
  while (true) {
    const int c = Next();
    if (c < 0) {
      eof_ = true;
      break;
    }
    if (c == '\n' || c == 0) break;
    if (c == '\r') continue;
    if (line.size() < max_length) {
      line.push_back(static_cast<char>(c));
    } else if (too_long != nullptr) {
      *too_long = true;
    }
  }
  // A line end as the very last byte also ends the file.
  if (!eof_ && Peek() < 0) eof_ = true;
  return line;
}

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Open(const std::string& path) {
  Close();
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  failed_ = fd_ < 0;
  return fd_ >= 0;
}

void TextWriter::WriteLine(std::string_view line) {
  if (fd_ < 0) return;
  std::string whole;
  whole.reserve(line.size() + 2);
  whole.append(line).append("\r\n");
  size_t done = 0;
  while (done < whole.size()) {
    const ssize_t n = write(fd_, whole.data() + done, whole.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

bool TextWriter::Close() {
  if (fd_ >= 0) {
    if (close(fd_) != 0) failed_ = true;
    fd_ = -1;
  }
  return !failed_;
}

namespace {

// The lock file, opened without following a link: one this user may only read still locks, and
// where there is none to be had the folder that holds it stands in for it. Never blocks (a FIFO).
int OpenLockTarget(const std::string& lock_path) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | kFlags, 0666);
  if (fd < 0) fd = open(lock_path.c_str(), O_RDONLY | kFlags);
  if (fd >= 0) return fd;
  const std::string folder = FolderOf(lock_path);
  return open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

FileLock::FileLock(const std::string& lock_path, const std::function<bool(int waited_ms)>& still_waiting) {
  const int fd = OpenLockTarget(lock_path);
  if (fd < 0) return;
  // Real time, not the program's clock: tests replace that one, and the other copy does not see it.
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      outcome_ = Outcome::kHeld;
      return;
    }
    // Only a lock held elsewhere is worth waiting for; a file system without locks never gives
    // one, to this copy or any other.
    if (errno != EWOULDBLOCK && errno != EINTR) break;
    waited_ms_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    if (still_waiting && !still_waiting(waited_ms_)) {
      outcome_ = Outcome::kGivenUp;
      break;
    }
    // Quick tries first, for the usual holder that is done within a frame or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(waited_ms_ < 1000 ? 5 : 20));
  }
  close(fd);
}

// Closing the descriptor releases the lock; the lock file stays, since removing it would let a
// third copy lock a new file while a second still holds the old one.
FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(other.fd_), outcome_(other.outcome_), waited_ms_(other.waited_ms_) {
  other.fd_ = -1;
}

std::string SavedFileOf(const std::string& path) {
  std::string file = path;
  // As many links as the system itself follows; a loop of links is no file to write through.
  for (int hop = 0; hop < 40; ++hop) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(file.c_str(), buffer, sizeof buffer);
    if (n < 0 || n == static_cast<ssize_t>(sizeof buffer)) return file;
    std::string target(buffer, static_cast<size_t>(n));
    if (target.front() != '/') target = FolderOf(file) + target;
    file = std::move(target);
  }
  return path;
}

namespace {

// A name of this writer's own beside the file: the process and a random part, so that writers on
// other machines sharing a network folder do not meet either. Made exclusively: a name that is
// taken (another writer's, or one a crash left) is passed over, never removed.
int CreateOwnFile(const std::string& file, const std::string& ending, int mode, std::string* name) {
  static std::mt19937 random(std::random_device{}() ^
                             static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    char part[16];
    std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(random()));
    *name = file + "." + std::to_string(getpid()) + "-" + part + ending;
    const int fd = open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    // A umask taking the owner's own bits would leave a private file that its maker cannot use
    // (and a kept file that is not read back, since only one of mode 0600 is trusted).
    if (fd >= 0 && mode == 0600 && fchmod(fd, 0600) != 0) {
      const int why = errno;
      close(fd);
      unlink(name->c_str());
      errno = why;
      return -1;
    }
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// A rename is on disk only once the folder that holds the name is: without this, a power loss
// soon after a save can bring the old file back. A folder that cannot be synced changes nothing
// of the save, which is in place either way.
void SyncFolderOf(const std::string& file) {
  const std::string folder = FolderOf(file);
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  [[maybe_unused]] const int synced = fsync(fd);
  close(fd);
}

bool WriteAllAt(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The last resort: the file itself rewritten, with the room for the new bytes had on disk before
// the first old byte is overwritten, so that a full disk leaves the old file as it was.
bool RewriteInPlace(const std::string& file, const std::string& bytes, bool private_file, int* error) {
  constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  // Read access too, for posix_fallocate's way of finding the blocks a file system without
  // fallocate has yet to write; a file this user may only write still gets fallocate's own.
  int fd = open(file.c_str(), O_RDWR | kFlags);
  if (fd < 0 && errno == EACCES) fd = open(file.c_str(), O_WRONLY | kFlags);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  // The first step that fails says why.
  const auto step = [error](bool done) {
    if (!done && *error == 0) *error = errno;
    return done;
  };
  *error = 0;
  struct stat st{};
  bool ok = step(fstat(fd, &st) == 0) && S_ISREG(st.st_mode);
  if (ok && private_file && (st.st_mode & 077) != 0) ok = step(fchmod(fd, 0600) == 0);
  const auto size = static_cast<off_t>(bytes.size());
  // Where the file system cannot reserve blocks (NFS before 4.2, most FUSE mounts) posix_fallocate
  // writes them: a zero byte in each block past the end or still a hole, never over a byte that is
  // not zero. The sync makes a disk that only finds out it is full on the way to it (a network one)
  // say so here. Either failing leaves every old byte, and the old size, as they were.
  if (ok && size > 0) {
    const int reserved = posix_fallocate(fd, 0, size);
    if (reserved != 0 || fsync(fd) != 0) {
      *error = reserved != 0 ? reserved : errno;
      // What a reservation that failed part-way added goes again; the old bytes are whole either way.
      [[maybe_unused]] const int shrunk = ftruncate(fd, st.st_size);
      ok = false;
    }
  }
  ok = ok && step(WriteAllAt(fd, bytes)) && step(ftruncate(fd, size) == 0);
  ok = ok && step(fsync(fd) == 0);
  ok = step(close(fd) == 0) && ok;
  if (!ok && *error == 0) *error = EIO;
  return ok;
}

}  // namespace

bool NoRoomForANewFile(int error) { return error == ENOSPC || error == EDQUOT; }

bool IsOwnPrivateFile(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & 07777) == 0600;
}

std::string MakeOwnFile(const std::string& file, const std::string& ending, int* error) {
  std::string name;
  const int fd = CreateOwnFile(file, ending, 0600, &name);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return "";
  }
  close(fd);
  return name;
}

SaveResult SaveLines(const std::string& path, const std::vector<std::string>& lines, const SaveOptions& options) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  SaveResult result;
  result.file = SavedFileOf(path);
  // Only a regular file is replaced: a rename over a device node (a link to /dev/null, run as
  // root) would replace the system's node, and over a folder or a FIFO would lose what it is.
  struct stat st{};
  if (lstat(result.file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    result.saved = Saved::kRefused;
    result.found = KindOfMode(st.st_mode);
    return result;
  }
  std::string temp;
  const int fd = CreateOwnFile(result.file, ".tmp", options.private_file ? 0600 : 0666, &temp);
  if (fd < 0) {
    const int why = errno;
    result.error = why;
    if (options.in_place_allowed) {
      if (RewriteInPlace(result.file, bytes, options.private_file, &result.error)) {
        result.saved = Saved::kInPlace;
        result.in_place_because = why;
        result.error = 0;
      }
    }
    return result;
  }
  // The first step that fails says why.
  const auto step = [&result](bool done) {
    if (!done && result.error == 0) result.error = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  bool ok = step(WriteAllAt(fd, bytes));
  ok = step(fsync(fd) == 0) && ok;
  ok = step(close(fd) == 0) && ok;
  if (ok && step(std::rename(temp.c_str(), result.file.c_str()) == 0)) {
    SyncFolderOf(result.file);
    result.saved = Saved::kReplaced;
    return result;
  }
  unlink(temp.c_str());
  return result;
}


}  // namespace cv::plat
