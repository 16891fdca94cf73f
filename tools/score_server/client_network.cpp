// The known networks' key, made with libsodium's randomness and kept in a file of its own beside
// the database.
#include "client_network.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ku_score_server {

std::string KnownNetworks::KeyOf(const std::string& name, const std::string& address) const {
  // The name cannot hold a "|" (it ends at the first), so the text names one pair.
  const Digest d = HmacSha256(key_, name + "|" + SiteOf(address));
  return std::string(d.begin(), d.end());
}

void KnownNetworks::Load(const std::vector<std::string>& known) {
  const std::lock_guard<std::mutex> lock(mutex_);
  known_ = std::unordered_set<std::string>(known.begin(), known.end());
}

bool KnownNetworks::Knows(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return known_.count(key) != 0;
}

void KnownNetworks::Add(const std::string& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  known_.insert(key);
}

void KnownNetworks::Forget(const std::vector<std::string>& keys) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (const std::string& key : keys) known_.erase(key);
}

void MakeNetworkKey(std::string* key) {
  key->assign(KnownNetworks::kKeyBytes, '\0');
  StartCryptography();
  randombytes_buf(key->data(), key->size());
}

namespace {

// Opens an existing key without waiting on it: a FIFO or a device at its path would block an
// open, or a read, until someone else came.
int OpenKey(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

// Makes the key readable by its owner alone; the note for the log, or the empty text when it
// already was.
std::string KeepPrivate(int fd, const struct stat& s, const std::string& path) {
  if ((s.st_mode & 077) == 0) return std::string();
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(s.st_mode & 07777));
  if (fchmod(fd, s.st_mode & 0700) == 0) {
    return path + " was open to others (mode " + mode + "): made readable by its owner only";
  }
  return path + " is open to others (mode " + mode + ") and cannot be changed: " +
         std::strerror(errno);
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool ReadOrMakeNetworkKey(const std::string& path, std::string* key, std::string* error,
                          std::string* note) {
  const auto fail = [&](const std::string& why) {
    *error = "cannot use the networks' key " + path + ": " + why;
    return false;
  };
  // Made whole under a name of its own and linked into place, so that two starts at once, or
  // a crash halfway, never leave half a key that would forget every player's networks.
  int fd = OpenKey(path);
  if (fd < 0 && errno == ENOENT) {
    std::string fresh;
    MakeNetworkKey(&fresh);
    const std::string temporary = path + "." + std::to_string(getpid()) + ".new";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) return fail(std::strerror(errno));
    const bool written = write(out, fresh.data(), fresh.size()) ==
                             static_cast<ssize_t>(fresh.size()) &&
                         fsync(out) == 0;
    const int saved = errno;
    close(out);
    // link() fails when another start made the key first: that one is read below.
    if (!written || (link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
      const int why = written ? errno : saved;
      unlink(temporary.c_str());
      return fail(std::strerror(why));
    }
    unlink(temporary.c_str());
    // The link is on disk only once the folder is: a power loss must not take back a key that
    // players' networks were already counted under.
    SyncFolderOf(path);
    fd = OpenKey(path);
  }
  if (fd < 0) {
    // A link at the path is not followed (it could name any file of the server's user): it is
    // no regular file, as a FIFO or a folder is not.
    struct stat link {};
    if (errno == ELOOP && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      return fail("it is not a regular file");
    }
    return fail(std::strerror(errno));
  }
  struct stat s {};
  const bool looked = fstat(fd, &s) == 0;
  if (!looked || !S_ISREG(s.st_mode)) {
    const std::string why = looked ? "it is not a regular file" : std::strerror(errno);
    close(fd);
    return fail(why);
  }
  const std::string changed = KeepPrivate(fd, s, path);
  if (note != nullptr) *note = changed;
  char buffer[KnownNetworks::kKeyBytes + 1];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n != static_cast<ssize_t>(KnownNetworks::kKeyBytes)) {
    return fail(n < 0 ? std::strerror(errno) : "it is not a key (" + std::to_string(n) + " bytes)");
  }
  key->assign(buffer, KnownNetworks::kKeyBytes);
  return true;
}

}  // namespace ku_score_server
