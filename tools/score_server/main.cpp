// score_server [--address ADDR] [--port PORT] [--db FILE] [--motd FILE] [--hash-cost N]
// [--workers N] [--trusted-proxy ADDR]... and the limits of PrintUsage: the online score server
// of the game. It keeps accounts and each player's best records in an SQLite file, listens on
// 127.0.0.1 unless told otherwise, prints one line "score_server: listening on ADDR:PORT" (or
// [ADDR]:PORT for IPv6) on standard output once it listens, and serves until SIGTERM, SIGINT or
// SIGHUP (one of them that was ignored when it started stays ignored). Then it accepts no more,
// answers what it has (for at most 10 s), closes the database and exits 0; a second signal ends
// it at once. The operator's lines (start, stop, refusals, storage errors) go to standard error.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "credential_cache.h"
#include "listener.h"
#include "motd.h"
#include "password_hash.h"
#include "score_server.h"
#include "serve_loop.h"
#include "server_log.h"

namespace {

constexpr char kDefaultAddress[] = "127.0.0.1";
constexpr int kDefaultPort = 8080;
constexpr char kDefaultDb[] = "score_server.db";
// Logins and uploads that may wait for a hashing worker, per worker: at the default cost a full
// queue is answered within about a second, well inside the game's wait.
constexpr size_t kQueuePerWorker = 8;
// Descriptors beside the connections: the listener, the epoll set, the database and its journal,
// the pool.
constexpr size_t kSpareFiles = 64;

std::atomic<bool> stop_requested{false};

// A hang-up (the terminal closed, or an operator's habit of reloading) stops like the others:
// ending at once would cut every exchange in flight.
constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// Which of kStopSignals the server catches: one ignored when it started stays ignored (nohup
// ignores SIGHUP so that a logout leaves the daemon running, a script's `&` ignores SIGINT).
volatile std::sig_atomic_t caught[std::size(kStopSignals)] = {};

// The first stop signal asks for a stop that answers what is in flight; the defaults are then
// back for all those caught, so a second one, of whichever kind, ends the process at once.
void RequestStop(int) {
  stop_requested = true;
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    if (caught[i] != 0) std::signal(kStopSignals[i], SIG_DFL);
  }
}

// The limit of new accounts for the whole server that earlier builds had: a flood over many
// networks spent it for everyone. Still read, so that a start script naming it keeps working,
// and told in the log.
constexpr char kRetiredServerLimit[] = "--server-registrations";

struct Options {
  std::string address = kDefaultAddress;
  int port = kDefaultPort;
  std::string db = kDefaultDb;
  std::string motd_file;
  int hash_cost = ku_score_server::kDefaultHashCost;
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  ku_score_server::ServeLimits serve;
  ku_score_server::ClientLimits clients;
  ku_score_server::GameTables tables = ku_score_server::kGameTables;
  bool retired_server_limit = false;
};

void PrintUsage(FILE* to) {
  const Options d;
  std::fprintf(
      to,
      "usage: score_server [--address ADDR] [--port PORT] [--db FILE] [--motd FILE]"
      " [--hash-cost N] [--workers N]\n"
      "                    [--trusted-proxy ADDR]... [--connections N] [--address-connections N]\n"
      "                    [--ipv4-network-connections N] [--ipv6-network-connections N]\n"
      "                    [--ipv6-site-connections N] [--logins N] [--name-failures N]\n"
      "                    [--registrations N] [--network-registrations N]\n"
      "                    [--unused-accounts N] [--tables LIST]\n"
      "  --address ADDR           IPv4 or IPv6 address to listen on (default %s); :: listens on\n"
      "                           every address of both families, IPv4 clients included\n"
      "  --port PORT              TCP port, 0 for a free one (default %d)\n"
      "  --db FILE                SQLite database of accounts and scores (default %s)\n"
      "  --motd FILE              message of the day shown after a login (at most %zu lines)\n"
      "  --hash-cost N            work factor of new password hashes, 1 to %d (default: libcrypt's)\n"
      "  --workers N              threads that hash passwords (default: one per core, here %d)\n"
      "  --trusted-proxy ADDR     a proxy (IPv4 or IPv6) whose connections count as the client it names\n"
      "                           last in X-Forwarded-For; may be given again for more proxies\n"
      "  --connections N          connections served at once (default %zu)\n"
      "  --address-connections N  of them from one address (or player behind a trusted proxy),\n"
      "                           0 for no limit (default %zu)\n"
      "  --ipv4-network-connections N  of them from one IPv4 /24, 0 for no limit (default %zu)\n"
      "  --ipv6-network-connections N  of them from one IPv6 /64, 0 for no limit (default %zu)\n"
      "  --ipv6-site-connections N  of them from one IPv6 /48, 0 for no limit (default %zu)\n"
      "  --logins N               password checks per address per 10 s, 0 for no limit (default %zu)\n"
      "  --name-failures N        failed logins for one name from one address before it is slowed\n"
      "                           to one attempt per 30 s, 0 for no limit (default %zu)\n"
      "  --registrations N        new accounts per address per hour, 0 for no limit (default %zu)\n"
      "  --network-registrations N  new accounts per network (IPv4 /24, IPv6 /48) per hour, 0 for\n"
      "                           no limit (default %zu)\n"
      "  --unused-accounts N      accounts nobody used kept at most; past it the oldest are\n"
      "                           forgotten, 0 for no bound (default %zu); they are forgotten\n"
      "                           after a day in any case\n"
      "  --tables LIST            the table ids the game asks for, such as 0,100-104, at most %zu\n"
      "                           (default 0, the one table of this game)\n",
      kDefaultAddress, kDefaultPort, kDefaultDb, ku_score_server::kMaxMotdLines,
      ku_score_server::kMaxHashCost,
      d.workers, d.serve.max_connections, d.serve.max_per_address, d.serve.max_per_v4_network,
      d.serve.max_per_v6_network, d.serve.max_per_v6_site, d.clients.checks, d.clients.failures,
      d.clients.registrations, d.clients.network_registrations, d.clients.unused_accounts,
      ku_score_server::kMaxGameTables);
}

// Plain decimal digits within [low, high].
bool ReadNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoi(text);
  return *value >= low && *value <= high;
}

// The figure a count option sets, or nullptr when option is none of them.
size_t* CountOption(const std::string& option, Options* o) {
  const std::pair<const char*, size_t*> counts[] = {
      {"--connections", &o->serve.max_connections},
      {"--address-connections", &o->serve.max_per_address},
      {"--ipv4-network-connections", &o->serve.max_per_v4_network},
      {"--ipv6-network-connections", &o->serve.max_per_v6_network},
      {"--ipv6-site-connections", &o->serve.max_per_v6_site},
      {"--logins", &o->clients.checks},
      {"--name-failures", &o->clients.failures},
      {"--registrations", &o->clients.registrations},
      {"--network-registrations", &o->clients.network_registrations},
  };
  for (const auto& [name, figure] : counts) {
    if (option == name) return figure;
  }
  return nullptr;
}

// 0 when the options were read, else the exit code.
int ReadOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--help" || option == "-h") {
      PrintUsage(stdout);
      return -1;
    }
    if (i + 1 >= argc) {
      std::fprintf(stderr, "score_server: %s needs a value\n", option.c_str());
      return 2;
    }
    const std::string value = argv[++i];
    if (option == "--address") {
      o->address = value;
    } else if (option == "--port") {
      if (!ReadNumber(value, 0, 65535, &o->port)) {
        std::fprintf(stderr, "score_server: not a port: %s\n", value.c_str());
        return 2;
      }
    } else if (option == "--hash-cost") {
      if (!ReadNumber(value, 1, ku_score_server::kMaxHashCost, &o->hash_cost)) {
        std::fprintf(stderr, "score_server: the hash cost is 1 to %d\n",
                     ku_score_server::kMaxHashCost);
        return 2;
      }
    } else if (option == "--workers") {
      if (!ReadNumber(value, 1, 256, &o->workers)) {
        std::fprintf(stderr, "score_server: the workers are 1 to 256\n");
        return 2;
      }
    } else if (size_t* const limit = CountOption(option, o)) {
      int count = 0;
      const int low = option == "--connections" ? 1 : 0;
      if (!ReadNumber(value, low, 99999, &count)) {
        std::fprintf(stderr, "score_server: %s takes a count, %d to 99999\n", option.c_str(), low);
        return 2;
      }
      *limit = static_cast<size_t>(count);
    } else if (option == "--unused-accounts") {
      int count = 0;
      if (value.size() > 7 || value.find_first_not_of("0123456789") != std::string::npos ||
          value.empty()) {
        std::fprintf(stderr, "score_server: --unused-accounts takes a count, 0 to 9999999\n");
        return 2;
      }
      count = std::stoi(value);
      o->clients.unused_accounts = static_cast<size_t>(count);
    } else if (option == kRetiredServerLimit) {
      int count = 0;
      if (!ReadNumber(value, 0, 99999, &count)) {
        std::fprintf(stderr, "score_server: %s takes a count, 0 to 99999\n", option.c_str());
        return 2;
      }
      o->retired_server_limit = true;
    } else if (option == "--trusted-proxy") {
      // In the form the serve loop writes a peer's address, which it is compared with.
      const std::string canonical = ku_score_server::CanonicalAddress(value);
      if (canonical.empty()) {
        std::fprintf(stderr, "score_server: not a numeric IPv4 or IPv6 address: %s\n",
                     value.c_str());
        return 2;
      }
      o->serve.trusted_proxies.push_back(canonical);
    } else if (option == "--tables") {
      std::string why;
      if (!ku_score_server::ReadGameTables(value, &o->tables, &why)) {
        std::fprintf(stderr, "score_server: --tables: %s\n", why.c_str());
        return 2;
      }
    } else if (option == "--db") {
      o->db = value;
    } else if (option == "--motd") {
      o->motd_file = value;
    } else {
      std::fprintf(stderr, "score_server: unknown option %s\n", option.c_str());
      PrintUsage(stderr);
      return 2;
    }
  }
  return 0;
}

// Room for every connection's descriptor: the usual soft limit of 1024 would refuse accepts
// before the connection limit is reached. Lowers max_connections, and says so, when the hard
// limit is smaller.
void RaiseFileLimit(ku_score_server::ServeLimits* serve) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return;
  const rlim_t wanted = serve->max_connections + kSpareFiles;
  if (files.rlim_cur < wanted) {
    files.rlim_cur = std::min(wanted, files.rlim_max);
    setrlimit(RLIMIT_NOFILE, &files);
    getrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur >= wanted) return;
  const size_t asked = serve->max_connections;
  serve->max_connections = files.rlim_cur > kSpareFiles ? files.rlim_cur - kSpareFiles : 1;
  ku_score_server::WriteLogLine("the open-file limit is " + std::to_string(files.rlim_cur) +
                                " (hard limit " + std::to_string(files.rlim_max) +
                                "): serving " + std::to_string(serve->max_connections) +
                                " connections at once, not " + std::to_string(asked));
}

// One line of the operator's log, stamped like the server's own.
[[gnu::format(printf, 1, 2)]] void LogLine(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ku_score_server::WriteLogLine(line);
}

// The time of one hash at the chosen cost, told once the server listens: every login and upload
// pays it.
void TellHashTime(int cost) {
  const double seconds = ku_score_server::SecondsPerHash(cost);
  LogLine("one password hash takes %.0f ms here", seconds * 1000);
  const std::string warning = ku_score_server::SlowHashWarning(cost, seconds);
  if (!warning.empty()) ku_score_server::WriteLogLine(warning);
}

// The hash is timed once the server listens, on a thread of its own: at a high cost it takes
// seconds, and tables need none meanwhile; its line follows the line of the start. The thread
// lasts from before the listening line to the stop, so neither its start nor its end comes while
// clients may hold every descriptor (a sanitizer build checks memory through a pipe there).
class HashTimer {
 public:
  explicit HashTimer(int cost) : thread_([this, cost] { Run(cost); }) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return running_; });
  }
  ~HashTimer() {
    Set(&ended_);
    thread_.join();
  }
  HashTimer(const HashTimer&) = delete;
  HashTimer& operator=(const HashTimer&) = delete;
  void Start() { Set(&started_); }

 private:
  void Set(bool* flag) {
    const std::lock_guard<std::mutex> lock(mutex_);
    *flag = true;
    changed_.notify_all();
  }
  void Run(int cost) {
    Set(&running_);
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_ || ended_; });
    if (started_) {
      lock.unlock();
      TellHashTime(cost);
      lock.lock();
    }
    changed_.wait(lock, [this] { return ended_; });
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool running_ = false;
  bool started_ = false;
  bool ended_ = false;
  std::thread thread_;
};

std::string Limit(size_t count) { return count == 0 ? "no limit" : std::to_string(count); }

void CatchStopSignals() {
  struct sigaction action{};
  action.sa_handler = RequestStop;
  // The handler restores the defaults; none of them may interrupt it meanwhile.
  sigemptyset(&action.sa_mask);
  for (const int signal : kStopSignals) sigaddset(&action.sa_mask, signal);
  for (size_t i = 0; i < std::size(kStopSignals); ++i) {
    struct sigaction inherited{};
    sigaction(kStopSignals[i], nullptr, &inherited);
    if (inherited.sa_handler == SIG_IGN) continue;
    caught[i] = 1;
    sigaction(kStopSignals[i], &action, nullptr);
  }
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int bad = ReadOptions(argc, argv, &options);
  if (bad != 0) return bad < 0 ? 0 : bad;
  if (!ku_score_server::StartCryptography()) {
    LogLine("%s", ku_score_server::kCryptographyFailed);
    return 1;
  }
  CatchStopSignals();
  RaiseFileLimit(&options.serve);

  // One sink for the server's lines and the serve loop's, so both are stamped alike.
  const ku_score_server::LogSink log = ku_score_server::WriteLogLine;
  ku_score_server::ScoreServer server;
  server.SetLog(log);
  server.SetHashCost(options.hash_cost);
  server.SetLimits(options.clients);
  server.SetTables(options.tables);
  std::string error;
  if (!options.motd_file.empty()) {
    std::string motd;
    if (!ku_score_server::ReadMotd(options.motd_file, &motd, &error)) {
      LogLine("%s", error.c_str());
      return 1;
    }
    server.SetMessageOfTheDay(motd);
  }
  if (!server.Open(options.db, &error)) {
    LogLine("cannot open %s: %s", options.db.c_str(), error.c_str());
    return 1;
  }
  ku_score_server::Listener listener;
  if (!listener.Listen(options.address, options.port, &error)) {
    LogLine("%s", error.c_str());
    return 1;
  }
  bool served = false;
  {
    const auto workers = static_cast<size_t>(options.workers);
    ku_score_server::WorkerPool pool(workers, workers * kQueuePerWorker);
    if (!pool.ok()) {
      // Without it no worker's reply would ever reach its client.
      LogLine("cannot start the hashing workers: no event descriptor: %s", std::strerror(errno));
      return 1;
    }
    pool.SetFailingNetworks(
        [&server](const std::string& network) { return server.NetworkFailing(network); });
    // Ends with the block, before the database closes.
    HashTimer hash_timer(options.hash_cost);
    std::printf("score_server: listening on %s\n", listener.endpoint().c_str());
    std::fflush(stdout);
    const ku_score_server::ClientLimits& c = options.clients;
    std::string proxies;
    for (const std::string& proxy : options.serve.trusted_proxies) {
      proxies += (proxies.empty() ? "; X-Forwarded-For trusted from " : ", ") + proxy;
    }
    ku_score_server::WriteLogLine(
        "serving " + listener.endpoint() + ", database " +
        options.db + ", " + std::to_string(workers) + " hashing workers (queue " +
        std::to_string(pool.queue_limit()) + "), hash cost " +
        (options.hash_cost == 0 ? "libcrypt's default" : std::to_string(options.hash_cost)) +
        "; limits: " + std::to_string(options.serve.max_connections) + " connections, " +
        Limit(options.serve.max_per_address) + " per address, " +
        Limit(options.serve.max_per_v4_network) + " per IPv4 /24, " +
        Limit(options.serve.max_per_v6_network) + " per IPv6 /64, " +
        Limit(options.serve.max_per_v6_site) + " per IPv6 /48; password checks per address per" +
        " 10 s: " + Limit(c.checks) + "; failed logins per name and address before one per 30 s: " +
        Limit(c.failures) + "; new accounts per address per hour: " + Limit(c.registrations) +
        ", per network: " + Limit(c.network_registrations) +
        "; unused accounts kept: " + Limit(c.unused_accounts) + proxies);
    if (options.retired_server_limit) {
      ku_score_server::WriteLogLine(
          std::string(kRetiredServerLimit) +
          " is no longer used and is ignored: no limit of the whole server refuses a new"
          " account; the store keeps at most --unused-accounts unused accounts instead");
    }
    hash_timer.Start();
    const ku_score_server::Router route = [&server](const std::string& head,
                                                    const std::string& peer) {
      return server.Route(head, peer);
    };
    served = ku_score_server::Serve(listener, route, &pool, stop_requested, options.serve, log);
    // The pool ends here, before the database closes: a hash still running finishes first.
  }
  listener.Close();
  server.Close();
  ku_score_server::WriteLogLine("stopped");
  return served ? 0 : 1;
}
