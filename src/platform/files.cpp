// Files and folders over POSIX, and the 8-bit CR LF text streams.
#include "platform/files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace cv::plat {

int FileType(const std::string& path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return 0;
  if (S_ISDIR(st.st_mode)) return 2;
  return 1;
}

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
  std::string path(buffer, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1);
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

bool MakeFolder(const std::string& path) {
  return mkdir(path.c_str(), 0777) == 0 || FileType(path) == 2;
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
  if (FileType(path) == 2) return true;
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

std::string PlayerFolder(const std::string& maker, const std::string& program) {
  std::string data = AbsoluteVariable("XDG_DATA_HOME");
  if (data.empty()) {
    const std::string home = HomeFolder();
    if (home.empty()) return "";
    data = home + (home.back() == '/' ? "" : "/") + ".local/share";
  }
  if (data.back() != '/') data += '/';
  return data + maker + "/" + program + "/";
}

TextReader::TextReader(const std::string& path) {
  file_ = std::fopen(path.c_str(), "rb");
  eof_ = file_ == nullptr;
}

TextReader::~TextReader() { Close(); }

void TextReader::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
  eof_ = true;
}

bool TextReader::Eof() const { return eof_; }

std::string TextReader::ReadLine(size_t max_length, bool* too_long) {
  std::string line;
  if (too_long != nullptr) *too_long = false;
  if (file_ == nullptr) return line;
  // One reader owns the stream, so the unlocked read is safe and spares a lock per byte.
  while (true) {
    const int c = getc_unlocked(file_);
    if (c == EOF) {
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
  if (!eof_) {
    const int next = std::getc(file_);
    if (next == EOF) eof_ = true;
    else std::ungetc(next, file_);
  }
  return line;
}

TextWriter::~TextWriter() { Close(); }

bool TextWriter::Open(const std::string& path) {
  Close();
  file_ = std::fopen(path.c_str(), "wb");
  failed_ = file_ == nullptr;
  return file_ != nullptr;
}

void TextWriter::WriteLine(std::string_view line) {
  if (file_ == nullptr) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size()) failed_ = true;
  if (std::fwrite("\r\n", 1, 2, file_) != 2) failed_ = true;
}

void TextWriter::Flush() {
  if (file_ != nullptr && std::fflush(file_) != 0) failed_ = true;
}

bool TextWriter::Close() {
  if (file_ != nullptr) {
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
  }
  return !failed_;
}

FileLock::FileLock(const std::string& lock_path, int wait_ms) {
  const int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  // Real time, not the program's clock: tests replace that one, and the other copy does not see it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  while (true) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      fd_ = fd;
      return;
    }
    // Only a lock held elsewhere is worth waiting for; a file system without locks never gives one.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(fd);
}

// Closing the descriptor releases the lock; the lock file stays, since removing it would let a
// third copy lock a new file while a second still holds the old one.
FileLock::~FileLock() {
  if (fd_ >= 0) close(fd_);
}

namespace {

// The temporary file is always made anew (a stale one from a crash is removed first), so it gets
// the mode asked for rather than that of whatever was left there.
std::FILE* CreateFresh(const std::string& path, mode_t mode) {
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return nullptr;
  std::FILE* f = fdopen(fd, "wb");
  if (f == nullptr) close(fd);
  return f;
}

bool WriteLinesThroughTemp(const std::string& path, const std::vector<std::string>& lines,
                           mode_t mode) {
  const std::string temp = path + ".tmp";
  std::FILE* f = CreateFresh(temp, mode);
  if (f == nullptr) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), f) == line.size();
    ok = ok && std::fwrite("\r\n", 1, 2, f) == 2;
  }
  ok = std::fflush(f) == 0 && ok;
  ok = fsync(fileno(f)) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

bool WriteLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLinesThroughTemp(path, lines, 0666);
}

bool WritePrivateLinesAtomically(const std::string& path, const std::vector<std::string>& lines) {
  return WriteLinesThroughTemp(path, lines, 0600);
}

}  // namespace cv::plat
