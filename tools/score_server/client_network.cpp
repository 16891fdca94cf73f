// Addresses read with inet_pton, so every way of writing one address names one network; the
// known networks' key made with getrandom and kept in a file of its own beside the database.
#include "client_network.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ku_score_server {

namespace {

std::string Ipv4Network(const unsigned char* b) {
  return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + ".0/24";
}

// The address's IPv4 /24, or its first `groups` 16-bit groups and the prefix's length.
std::string PrefixOf(const std::string& address, int groups) {
  in_addr v4{};
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
    return Ipv4Network(reinterpret_cast<const unsigned char*>(&v4.s_addr));
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, address.c_str(), &v6) != 1) return address;
  if (IN6_IS_ADDR_V4MAPPED(&v6)) return Ipv4Network(v6.s6_addr + 12);
  std::string text;
  char group[8];
  for (int i = 0; i < groups; ++i) {
    std::snprintf(group, sizeof group, "%x:", v6.s6_addr[2 * i] << 8 | v6.s6_addr[2 * i + 1]);
    text += group;
  }
  return text + ":/" + std::to_string(16 * groups);
}

}  // namespace

std::string NetworkOf(const std::string& address) { return PrefixOf(address, 4); }

std::string SiteOf(const std::string& address) { return PrefixOf(address, 3); }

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

bool MakeNetworkKey(std::string* key) {
  key->assign(KnownNetworks::kKeyBytes, '\0');
  return getrandom(key->data(), key->size(), 0) == static_cast<ssize_t>(key->size());
}

bool ReadOrMakeNetworkKey(const std::string& path, std::string* key, std::string* error) {
  const auto fail = [&](const std::string& why) {
    *error = "cannot use the networks' key " + path + ": " + why;
    return false;
  };
  // Made whole under a name of its own and linked into place, so that two starts at once, or
  // a crash halfway, never leave half a key that would forget every player's networks.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    std::string fresh;
    if (!MakeNetworkKey(&fresh)) return fail("no randomness");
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
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) return fail(std::strerror(errno));
  struct stat s {};
  if (fstat(fd, &s) == 0 && (s.st_mode & 077) != 0) fchmod(fd, s.st_mode & 0700);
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
