// The score server under load, as real processes, in interleaved rounds of two builds: the server
// as it was (--before PROGRAM) and this build's (or --after PROGRAM). Each case runs its rounds
// before, after, before, after, ... and every figure has the server's CPU time (user + system,
// all threads, from /proc) beside the wall time, as the machine is shared. The cases (--cases
// picks some, by name, comma-separated):
//   tables:  table fetches a second and their p99, 8 clients; the same during a flood of 64
//            clients sending wrong-password logins from one address; right-password logins a
//            second, 16 clients. The after side runs a second pass with the per-address limits
//            lifted, so every login of the flood reaches the hashing workers.
//   hash:    the CPU of one hash at the default cost: wrong-password logins through one worker.
//   workers: password checks a second by worker count (the after side alone, limits lifted).
//   flood:   wrong-password logins from 256 addresses, while 10 players at 10 other addresses,
//            whose accounts were made before the server started, log in and upload once each:
//            how many are accepted and how long each took.
//   rotating: wrong-password logins from 256 clients rotating over 4,096 addresses (16 networks
//            of 256, each address seen once in 4,096 logins), while the 10 players, from addresses
//            of another network, log in once each: how many are accepted and how long each took.
//   paced:   right-password logins from 256 addresses (16 networks of 16) for 6,000 accounts of
//            their own, each address within its pace, while the 10 players log in once each.
//   remembered: the 10 players log in before the rotating flood, so their credentials are
//            remembered, then log in and upload once each during it: how many uploads are
//            answered, and how many records the database holds.
//   returning: the 10 players register and log in once, each from a /24 of its own, and the
//            server is stopped and started again on the same database; then wrong-password
//            logins for their names from 256 clients rotating over 4,096 other /24s (one address
//            each), while the players log in once each from another address of their own /24.
//   ipv6:    behind the trusted proxy's route (the bench connects from 127.0.0.1 and names an
//            IPv6 client in X-Forwarded-For, as nginx does): wrong-password logins from one
//            address in each of 4,096 /64s of one /48, while 5 players whose accounts were made
//            from elsewhere log in once each from /48s of their own, for the first time; then
//            one /64 tries to register 40 accounts, one address each, over 12 s (4 x --seconds).
//   own48, own24, name48, name24: floods from inside networks the server knows. As in the
//            returning case, 10 players register and log in once each from networks of their own
//            (/48s for the IPv6 cases, through the proxy's route; /24s for the IPv4 ones) and the
//            server is stopped and started again on the same database; then 16 s of
//            wrong-password logins from 256 clients, during which 10 returning players (from
//            another address of their network) and 10 new ones (registering from networks of
//            their own) log in alternately, one every 0.3 s: how many of each are in within the
//            game's 5 s, their median and worst times. The floods:
//              own48:  one account of the attacker's own, made (and logged in to) from its /48
//                      before the restart; wrong passwords for it from random addresses there;
//              own24:  21 accounts tried from one /24 (the network's hourly 20 are made, the
//                      21st is refused), wrong passwords for them from the /24's 254 addresses;
//              name48: no account: wrong passwords for a returning player's name from random
//                      addresses of that player's own /48;
//              name24: the same from the other 253 addresses of the player's own /24.
//   held:    16,500 connections opened over 10 s from 127.0.0.1 as the trusted proxy's, each
//            naming a random address of one /48 in X-Forwarded-For and sending one wrong password
//            for the account that /48 made, then never read; 5 new players from /48s of their
//            own register right after the burst and at +5, +10, +15 and +20 s: in within 5 s or
//            not, and their times, with the descriptors the server holds, its VmRSS and VmHWM and
//            its CPU since the burst; after 45 s, what each held connection was answered. The
//            bench raises its open-file limit to the hard one, and the server inherits it (the
//            first line gives it; each round the server's own, from /proc). The server holds a
//            trusted proxy's own address to no connection limit (its connections count as the
//            clients it names), so none has to be lifted for the burst to reach it.
//            These floods do not run through nginx over IPv6: loopback gives IPv6 one address,
//            ::1, so nginx would name every client alike; the bench speaks as the proxy instead.
//   slow:    4,096 connections from 256 addresses (16 each) dripping a request head a byte every
//            0.5 s, reconnecting whenever the server closes one, while fresh addresses fetch a
//            table: p99, worst, failures and time-outs at the game's 5 s.
//   uploads: a database of 2 M best records (--records N); table fetches a second and their p99
//            alone and while 4 clients upload new bests as fast as they are answered.
//   signups24, signups48: registrations of fresh names from 256 clients, each from the next of
//            256 IPv4 /24s or (behind the proxy's route) 4,096 IPv6 /48s, for 45 s; then 10 new
//            players register from networks of their own, one every 0.5 s: how many are in, the
//            flood's answers, and the store's accounts and bytes once the server stopped. The
//            after side runs again with --unused-accounts 2000.
//   cost9:   at --hash-cost 9 (about 0.6 s a hash), a flood of wrong passwords from 256 /24s, and
//            one of registrations over 4,096 /24s, while 10 new players register: how many are
//            in within 5 s, and how many heard nothing in that time.
//   spread:  as own24, but the attacker's accounts are 4,200 over 210 /24s, each logged in to
//            once, and the flood is right-password logins for them from their own networks.
// --server-cpus LIST (as taskset writes it: "6,7", "4-7") starts every server on those cores
// alone, and --busy N keeps N busy loops at the normal priority on them for the whole run: a
// machine whose other work takes the server's cores.
// Clients wait for each reply as the game does (at most 5 s), from addresses of their own in
// 127/8 (IPv6 ones through the proxy's route: IPv6 loopback has no address but ::1). Flood clients
// run at the lowest CPU priority: they would be on other machines, and here their own CPU must not
// be what delays the clients being measured.
#include <arpa/inet.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"
#include "server_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace t = ku_score_server::test;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }
void SleepSeconds(double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); }

// The address groups of 127/8 (127.GROUP.x.y): each crowd of clients has its own.
enum Group {
  kFloodGroup = 1,
  kDripGroup = 2,
  kPlayerGroup = 3,
  kFreshReaderGroup = 4,
  kUploaderGroup = 5,
  kOwnerGroup = 6,
  kRotatingGroup = 7,
  kPacedGroup = 8,
  kReturningGroup = 9,
  kNewcomerGroup = 10,
  kIntruderGroup = 11,
};
const std::string kFlooder = "127.0.0.1", kReader = "127.0.0.2", kPlayer = "127.0.0.3";
const std::vector<std::string> kLifted = {"--address-connections", "0", "--logins", "0",
                                          "--name-failures",       "0"};

// The cores the servers run on (--server-cpus); none set: wherever the system puts them.
cpu_set_t server_cpus;
bool pin_servers = false;

// "6,7" or "4-7,9" into *set; false when it names no core.
bool ReadCpus(const std::string& list, cpu_set_t* set) {
  CPU_ZERO(set);
  std::istringstream in(list);
  for (std::string part; std::getline(in, part, ',');) {
    const size_t dash = part.find('-');
    const int first = std::atoi(part.substr(0, dash).c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.substr(dash + 1).c_str());
    for (int cpu = first; cpu <= last && cpu < CPU_SETSIZE; ++cpu) CPU_SET(cpu, set);
  }
  return CPU_COUNT(set) > 0;
}

// While it lives, the calling thread runs on the servers' cores, so that a server started from
// it does too (a child takes its parent thread's cores).
class OnServerCpus {
 public:
  explicit OnServerCpus(bool on) {
    if (!on || !pin_servers) return;
    saved_ = sched_getaffinity(0, sizeof before_, &before_) == 0;
    sched_setaffinity(0, sizeof server_cpus, &server_cpus);
  }
  ~OnServerCpus() {
    if (saved_) sched_setaffinity(0, sizeof before_, &before_);
  }

 private:
  cpu_set_t before_;
  bool saved_ = false;
};

// --busy: loops that never wait, on the servers' cores, until the bench ends.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      threads_.emplace_back([this] {
        if (pin_servers) sched_setaffinity(0, sizeof server_cpus, &server_cpus);
        volatile uint64_t spin = 0;
        while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
    }
  }
  ~BusyLoops() {
    stop_ = true;
    for (std::thread& th : threads_) th.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

// A side of the comparison.
struct Side {
  std::string name, program;
  std::vector<std::string> args;
};

// A server process on db, its port read from its listening line; its log is not part of the
// measure. port() is 0 when it did not start.
class Server {
 public:
  // Only a measured server runs on the cores of --server-cpus; one that seeds a database runs
  // wherever the system puts it.
  Server(const Side& side, const std::string& db, std::vector<std::string> args = {},
         bool measured = true)
      // The pinning lasts until the process has started: to the end of its initialisation.
      : process_((OnServerCpus(measured), side.program), WithDatabase(side, db, std::move(args)),
                 "/dev/null"),
        port_(process_.ListeningPort("127.0.0.1", std::chrono::seconds(120))) {
    if (port_ == 0)
      std::fprintf(stderr, "score_server_load: %s did not start\n", side.program.c_str());
  }
  int port() const { return port_; }
  double CpuSeconds() const { return process_.CpuSeconds(); }
  pid_t pid() const { return process_.pid(); }
  // A clean stop, so the database file alone holds everything (a WAL is folded back in).
  bool Stop() { return process_.Stop(SIGTERM, std::chrono::seconds(30)) == 0; }

 private:
  static std::vector<std::string> WithDatabase(const Side& side, const std::string& db,
                                               std::vector<std::string> args) {
    args.insert(args.begin(), side.args.begin(), side.args.end());
    args.insert(args.begin(), {"--port", "0", "--db", db});
    return args;
  }
  t::ServerProcess process_;
  int port_;
};

// The database and whatever SQLite keeps beside it.
void RemoveDatabase(const std::string& db) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) std::filesystem::remove(db + suffix);
}
void CopyDatabase(const std::string& from, const std::string& to) {
  RemoveDatabase(to);
  std::filesystem::copy_file(from, to);
}

// Runs sql on db; false (with the reason printed) when it fails.
bool Sql(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "score_server_load: %s: %s\n", sql.c_str(), message ? message : "");
  sqlite3_free(message);
  return ok;
}

// The first row of a query as text, empty when it has none.
std::vector<std::string> Row(sqlite3* db, const std::string& sql) {
  std::vector<std::string> row;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      const auto* text = sqlite3_column_text(stmt, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
  }
  sqlite3_finalize(stmt);
  return row;
}

// The proxy every IPv6 client comes through: the servers of the ipv6 case trust it.
const std::string kProxy = "127.0.0.1";
const std::vector<std::string> kTrustingProxy = {"--trusted-proxy", kProxy};

// The head Debian's nginx passes on for the game's request with tools/score_server/nginx.conf,
// byte for byte (its own header lines, CR LF, the client's address appended to a header the
// game never sends); the game's trailing CR LF stays with nginx.
std::string ProxiedRequest(const std::string& path, const std::string& client) {
  return "GET /" + path +
         " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\nX-Forwarded-For: " + client +
         "\r\nUser-Agent: OstraThttp/1.0\r\n\r\n";
}

// One exchange of client behind the proxy, with the game's 5 s limit.
t::Timed ProxiedExchange(int port, const std::string& path, const std::string& client) {
  t::Timed timed;
  const auto start = Clock::now();
  // Unbound: a connection to 127.0.0.1 comes from 127.0.0.1, with the kernel's pick of ports.
  const int fd = t::ConnectTo("127.0.0.1", port);
  if (fd >= 0) {
    const std::string request = ProxiedRequest(path, client);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    timed.e = t::ReadToClose(
        fd, t::kGameExchangeLimit -
                std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
  }
  timed.done = Clock::now();
  timed.ms = std::chrono::duration<double, std::milli>(timed.done - start).count();
  return timed;
}

// An address with a colon is an IPv6 client: IPv6 loopback is ::1 alone, so its exchange goes
// through the proxy's route, as behind nginx.
t::Timed Ask(int port, const std::string& path, const std::string& from) {
  if (from.find(':') != std::string::npos) return ProxiedExchange(port, path, from);
  return t::TimedExchange(port, path, from, t::kGameExchangeLimit);
}
int StatusOf(const t::Timed& e) { return t::StatusOf(e.e.reply); }
bool Starts(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(static_cast<double>(v.size()) * p / 100.0))];
}
double Median(const std::vector<double>& v) { return Percentile(v, 50); }

// Timed exchanges gathered from several threads.
struct Tally {
  std::vector<double> ms;
  std::map<int, int> statuses;  // 0: no reply (a reset, a refused connection, or the 5 s limit)
  int timeouts = 0;             // no reply within the game's 5 s
  void Add(const t::Timed& e) {
    ms.push_back(e.ms);
    ++statuses[StatusOf(e)];
    if (StatusOf(e) == 0 && e.ms >= static_cast<double>(t::kGameExchangeLimit.count()) - 50) {
      ++timeouts;
    }
  }
  void Add(const Tally& other) {
    ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    for (const auto& [status, count] : other.statuses) statuses[status] += count;
    timeouts += other.timeouts;
  }
  int Count(int status) const {
    const auto found = statuses.find(status);
    return found == statuses.end() ? 0 : found->second;
  }
  int Failures() const { return static_cast<int>(ms.size()) - Count(200); }
  std::string Statuses() const {
    std::string text;
    for (const auto& [status, count] : statuses) {
      text += (text.empty() ? "" : " ") + std::to_string(status) + ":" + std::to_string(count);
    }
    return text;
  }
};

// clients threads each repeating path(i) from from(i) until stop; every exchange is tallied.
// Both are asked again for each exchange, so a client may rotate its address. With a pace, a
// client starts an exchange at most once per pace (later when its reply takes longer), the
// clients' first ones spread over one pace so that they do not all arrive at once.
class Crowd {
 public:
  Crowd(int port, int clients, std::function<std::string(int)> from,
        std::function<std::string(int)> path, bool polite,
        Clock::duration pace = Clock::duration::zero())
      : tallies_(static_cast<size_t>(clients)) {
    for (int i = 0; i < clients; ++i) {
      threads_.emplace_back([this, port, i, clients, from, path, polite, pace] {
        if (polite) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
        Clock::time_point next = Clock::now() + pace * i / clients;
        while (!stop_) {
          if (pace > Clock::duration::zero()) {
            std::this_thread::sleep_until(next);
            if (stop_) break;
            next = Clock::now() + pace;
          }
          // The address first: a client whose path follows its address may count on it.
          const std::string where = from(i);
          tallies_[static_cast<size_t>(i)].Add(Ask(port, path(i), where));
        }
      });
    }
  }
  ~Crowd() { Stop(); }
  Tally Stop() {
    stop_ = true;
    for (std::thread& th : threads_) th.join();
    threads_.clear();
    Tally all;
    for (const Tally& tally : tallies_) all.Add(tally);
    return all;
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<Tally> tallies_;
  std::vector<std::thread> threads_;
};

struct Load {
  double rate = 0;     // exchanges a second
  double ok_rate = 0;  // of them answered 200
  double p99_ms = 0;
  double cpu_s = 0;  // the server's CPU over the phase
  double wall_s = 0;
  Tally tally;
};

// clients threads each repeating path from from for seconds.
Load Run(const Server& server, int clients, const std::string& from, double seconds,
         const std::function<std::string(int)>& path, bool polite = false) {
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  Crowd crowd(
      server.port(), clients, [&from](int) { return from; }, path, polite);
  SleepSeconds(seconds);
  Load load;
  load.tally = crowd.Stop();
  load.wall_s = Seconds(Clock::now() - start);
  load.cpu_s = server.CpuSeconds() - cpu_start;
  load.rate = static_cast<double>(load.tally.ms.size()) / load.wall_s;
  load.ok_rate = load.tally.Count(200) / load.wall_s;
  load.p99_ms = Percentile(load.tally.ms, 99);
  return load;
}

// Runs one case's rounds, its sides alternating within each round, then prints the medians.
template <typename Figures>
void Rounds(const char* title, const std::vector<Side>& sides, int rounds,
            const std::function<Figures(const Side&)>& measure,
            const std::function<void(const Figures&)>& print,
            const std::function<void(const std::vector<Figures>&)>& summarise) {
  std::printf("\n== %s\n", title);
  std::map<std::string, std::vector<Figures>> all;
  for (int round = 1; round <= rounds; ++round) {
    for (const Side& side : sides) {
      all[side.name].push_back(measure(side));
      std::printf("  round %d %-14s ", round, side.name.c_str());
      print(all[side.name].back());
      std::fflush(stdout);
    }
  }
  std::printf("  medians over %d rounds:\n", rounds);
  for (const Side& side : sides) {
    std::printf("    %-14s ", side.name.c_str());
    summarise(all[side.name]);
    std::fflush(stdout);
  }
}

template <typename Figures>
std::vector<double> Each(const std::vector<Figures>& list,
                         const std::function<double(const Figures&)>& of) {
  std::vector<double> values;
  for (const Figures& f : list) values.push_back(of(f));
  return values;
}

// Registers name with password from from; true when the server answered "Welcome!".
bool Register(int port, const std::string& name, const std::string& password,
              const std::string& from) {
  return Starts(t::BodyOf(Ask(port, t::LoginPath(name, password), from).e.reply), "Welcome!|");
}

// --- tables: the single-address figures -------------------------------------------------------

struct TableFigures {
  Load tables, flood_tables, flood_logins, logins;
};

// A few players are registered first, so the table has records and the flood names a real account.
TableFigures MeasureTables(const Side& side, double seconds, const std::string& db) {
  RemoveDatabase(db);
  Server server(side, db);
  TableFigures f;
  if (server.port() == 0) return f;
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Player" + std::to_string(i),
                      from = t::LoopbackAddress(kOwnerGroup, i);
    Register(server.port(), name, "secret", from);
    Ask(server.port(), t::UploadPath(name, "secret", t::LocalRecord(100 * (i + 1), name)), from);
  }
  const std::string table = t::TablePath("0");
  const auto fetch = [&](int) { return table; };
  f.tables = Run(server, 8, kReader, seconds, fetch);
  {
    Load flood;
    std::thread flooder([&] {
      flood = Run(
          server, 64, kFlooder, seconds + 0.5,
          [](int i) { return t::LoginPath("Player0", "guess" + std::to_string(i)); }, true);
    });
    SleepSeconds(0.25);
    f.flood_tables = Run(server, 8, kReader, seconds, fetch);
    flooder.join();
    f.flood_logins = flood;
  }
  // Let the backlog of the flood drain before logins are timed.
  SleepSeconds(1);
  f.logins = Run(server, 16, kPlayer, seconds,
                 [](int i) { return t::LoginPath("Player" + std::to_string(i % 5), "secret"); });
  return f;
}

void PrintTables(const TableFigures& f) {
  std::printf(
      "tables %7.0f/s p99 %7.1f ms cpu %5.2f s | flood: tables %7.1f/s p99 %7.1f ms,"
      " logins %6.1f/s [%s] cpu %5.2f s | logins %6.1f/s [%s] cpu %5.2f s\n",
      f.tables.rate, f.tables.p99_ms, f.tables.cpu_s, f.flood_tables.rate, f.flood_tables.p99_ms,
      f.flood_logins.rate, f.flood_logins.tally.Statuses().c_str(), f.flood_logins.cpu_s,
      f.logins.ok_rate, f.logins.tally.Statuses().c_str(), f.logins.cpu_s);
}

void SummariseTables(const std::vector<TableFigures>& list) {
  using F = TableFigures;
  std::printf(
      "tables %7.0f/s p99 %6.1f ms | during the flood %7.1f/s p99 %7.1f ms |"
      " logins %6.1f/s\n",
      Median(Each<F>(list, [](const F& f) { return f.tables.rate; })),
      Median(Each<F>(list, [](const F& f) { return f.tables.p99_ms; })),
      Median(Each<F>(list, [](const F& f) { return f.flood_tables.rate; })),
      Median(Each<F>(list, [](const F& f) { return f.flood_tables.p99_ms; })),
      Median(Each<F>(list, [](const F& f) { return f.logins.ok_rate; })));
}

// --- hash: the cost of one password check ------------------------------------------------------

struct HashFigures {
  double cpu_ms = 0, wall_ms = 0;  // per check
  int checks = 0;
};

// One worker and two clients, so the worker is never idle and the serve loop's own share is
// small beside the hashes. Wrong passwords, since a right one may be remembered without a hash.
HashFigures MeasureHash(const Side& side, double seconds, const std::string& db) {
  RemoveDatabase(db);
  std::vector<std::string> args = kLifted;
  args.insert(args.end(), {"--workers", "1"});
  Server server(side, db, args);
  HashFigures f;
  if (server.port() == 0 || !Register(server.port(), "Hasher", "secret", kPlayer)) return f;
  const Load l = Run(server, 2, kPlayer, seconds,
                     [](int i) { return t::LoginPath("Hasher", "wrong" + std::to_string(i)); });
  f.checks = l.tally.Count(403);
  if (f.checks == 0) return f;
  f.cpu_ms = l.cpu_s * 1000.0 / f.checks;
  f.wall_ms = l.wall_s * 1000.0 / f.checks;
  return f;
}

// --- flood: wrong passwords from 256 addresses, players from 10 others -------------------------

constexpr int kFloodAddresses = 256;
constexpr int kPlayers = 10;

std::string PlayerName(int i) { return "Player" + std::to_string(i); }

// The players of a case: how many, their names, and the address each logs in from under the
// flood.
struct Players {
  int count;
  std::function<std::string(int)> name, from;
};
const Players kSeededPlayers = {kPlayers, PlayerName,
                                [](int i) { return t::LoopbackAddress(kPlayerGroup, i); }};

// The players' accounts, each registered from from(i), all at once; how many were made. On a
// machine too busy to hash within a client's wait a registration is told 503 while its hash
// runs on and makes the account: it tries again, as a player would, until its password is
// taken.
int RegisterPlayers(int port, const Players& players, const std::function<std::string(int)>& from) {
  std::vector<std::thread> threads;
  std::atomic<int> made{0};
  for (int i = 0; i < players.count; ++i) {
    threads.emplace_back([&, i] {
      for (int tries = 0; tries < 30; ++tries) {
        if (tries > 0) SleepSeconds(1);  // its Retry-After
        const t::Timed e = Ask(port, t::LoginPath(players.name(i), "secret"), from(i));
        const std::string body = t::BodyOf(e.e.reply);
        if (Starts(body, "Welcome!|") || Starts(body, "Password Correct|")) {
          ++made;
          return;
        }
        if (StatusOf(e) != 503 && StatusOf(e) != 0) return;
      }
    });
  }
  for (std::thread& th : threads) th.join();
  return made;
}

// Accounts made by a server that has since stopped, so the measured one has never seen their
// passwords; each registered from from(i) (by default the address it logs in from later).
bool SeedPlayers(const Side& side, const std::string& seed, const Players& players = kSeededPlayers,
                 const std::function<std::string(int)>& from = {},
                 const std::vector<std::string>& args = {}) {
  RemoveDatabase(seed);
  Server server(side, seed, args, /*measured=*/false);
  if (server.port() == 0) return false;
  const int made = RegisterPlayers(server.port(), players, from ? from : players.from);
  return server.Stop() && made == players.count;
}

struct FloodFigures {
  std::vector<double> login_ms;  // each player's login, in order
  std::vector<int> login_status;
  std::vector<bool> login_accepted;
  int accepted = 0;       // "Password Correct"
  bool uploaded = false;  // the players uploaded after their logins
  int stored = 0;         // uploads answered "Score received"
  Tally uploads;
  // The players holding a record in the database while the flood still runs (-1: not read):
  // the game drops an upload's reply, so only what was stored counts.
  int in_database = -1;
  double upload_worst_ms = 0;
  Tally flood;
  double flood_wall_s = 0, cpu_s = 0, wall_s = 0;  // CPU and wall over the players' phase
};

// The players' phase of a flood case, once the flood has run long enough (warm_up) for every
// address's allowance to be spent and the hashing queue to fill: the players log in from their
// own addresses, one every 0.3 s, each then uploading once when upload is set.
FloodFigures PlayersUnderFlood(const Server& server, bool upload,
                               const Players& who = kSeededPlayers, double warm_up = 3) {
  SleepSeconds(warm_up);
  FloodFigures f;
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  const auto count = static_cast<size_t>(who.count);
  std::vector<t::Timed> logins(count), uploads(count);
  std::vector<std::thread> players;
  for (int i = 0; i < who.count; ++i) {
    players.emplace_back([&, i] {
      SleepSeconds(0.3 * i);
      const std::string from = who.from(i), name = who.name(i);
      logins[static_cast<size_t>(i)] = Ask(server.port(), t::LoginPath(name, "secret"), from);
      if (!upload) return;
      uploads[static_cast<size_t>(i)] =
          Ask(server.port(), t::UploadPath(name, "secret", t::LocalRecord(1000 + i, name)), from);
    });
  }
  for (std::thread& th : players) th.join();
  f.wall_s = Seconds(Clock::now() - start);
  f.cpu_s = server.CpuSeconds() - cpu_start;
  f.uploaded = upload;
  for (size_t i = 0; i < count; ++i) {
    const t::Timed& login = logins[i];
    f.login_ms.push_back(login.ms);
    f.login_status.push_back(StatusOf(login));
    f.login_accepted.push_back(Starts(t::BodyOf(login.e.reply), "Password Correct|"));
    if (f.login_accepted.back()) ++f.accepted;
    if (!upload) continue;
    const t::Timed& sent = uploads[i];
    f.uploads.Add(sent);
    if (t::BodyOf(sent.e.reply) == "Score received") ++f.stored;
    f.upload_worst_ms = std::max(f.upload_worst_ms, sent.ms);
  }
  return f;
}

// The flood's own figures, once the players are done.
void StopFlood(Crowd& flood, Clock::time_point flood_start, FloodFigures* f) {
  f->flood = flood.Stop();
  f->flood_wall_s = Seconds(Clock::now() - flood_start);
}

FloodFigures MeasureFlood(const Side& side, const std::string& seed, const std::string& db) {
  CopyDatabase(seed, db);
  Server server(side, db);
  if (server.port() == 0) return {};
  const auto flood_start = Clock::now();
  Crowd flood(
      server.port(), kFloodAddresses, [](int i) { return t::LoopbackAddress(kFloodGroup, i); },
      [](int i) { return t::LoginPath(PlayerName(i % kPlayers), "guess" + std::to_string(i)); },
      true);
  FloodFigures f = PlayersUnderFlood(server, true);
  StopFlood(flood, flood_start, &f);
  return f;
}

void PrintFlood(const FloodFigures& f) {
  std::string times, uploads;
  for (size_t i = 0; i < f.login_ms.size(); ++i) {
    times += " " + std::to_string(static_cast<int>(f.login_ms[i])) + ":" +
             std::to_string(f.login_status[i]);
  }
  if (f.uploaded) {
    char text[160];
    std::snprintf(text, sizeof text, " | uploads stored %2d/%zu [%s] (worst %.0f ms)", f.stored,
                  f.login_ms.size(), f.uploads.Statuses().c_str(), f.upload_worst_ms);
    uploads = text;
    if (f.in_database >= 0) uploads += ", in the database " + std::to_string(f.in_database);
  }
  std::printf(
      "logins accepted %2d/%zu, ms:status%s%s | flood %.0f/s [%s] | cpu %.2f s over %.2f s\n",
      f.accepted, f.login_ms.size(), times.c_str(), uploads.c_str(),
      f.flood.ms.size() / std::max(f.flood_wall_s, 1e-9), f.flood.Statuses().c_str(), f.cpu_s,
      f.wall_s);
}

void SummariseFlood(const std::vector<FloodFigures>& list) {
  std::vector<double> all_ms, accepted_ms;
  int stored = 0, within = 0, in_database = 0;
  bool read_database = false;
  for (const FloodFigures& f : list) {
    all_ms.insert(all_ms.end(), f.login_ms.begin(), f.login_ms.end());
    for (size_t i = 0; i < f.login_ms.size(); ++i) {
      if (!f.login_accepted[i]) continue;
      accepted_ms.push_back(f.login_ms[i]);
      if (f.login_ms[i] <= 2000) ++within;
    }
    stored += f.stored;
    if (f.in_database >= 0) {
      read_database = true;
      in_database += f.in_database;
    }
  }
  std::string uploads;
  if (!list.empty() && list.front().uploaded) {
    uploads = "; uploads stored " + std::to_string(stored) + " of " + std::to_string(all_ms.size());
    if (read_database) uploads += " (in the database " + std::to_string(in_database) + ")";
  }
  std::printf(
      "logins accepted %zu of %zu (%d within 2 s), accepted ones median %.0f ms, worst"
      " %.0f ms%s; cpu %.2f s a round\n",
      accepted_ms.size(), all_ms.size(), within, Median(accepted_ms), Percentile(accepted_ms, 100),
      uploads.c_str(),
      Median(Each<FloodFigures>(list, [](const FloodFigures& f) { return f.cpu_s; })));
}

// --- rotating, paced, remembered: floods spread over 16 networks -----------------------------

// Cheap addresses come as whole networks, so an attacker's are spread over a few: 16 networks
// (/24s) of 256, 127.GROUP.NETWORK.HOST, index by index across the networks.
constexpr int kNetworks = 16;
constexpr int kRotatingAddresses = kNetworks * 256;
std::string NetworkAddress(int group, int index) {
  return "127." + std::to_string(group) + "." + std::to_string(index % kNetworks) + "." +
         std::to_string(index / kNetworks % 256);
}

// Wrong-password logins for the players' names from 256 clients, each exchange from the next of
// 4,096 addresses (address(0) to address(4,095); by default 16 networks of 256): an address
// comes back once in 4,096 exchanges, too rarely to fail often.
std::unique_ptr<Crowd> StartRotatingFlood(
    int port,
    std::function<std::string(int)> address =
        [](int n) { return NetworkAddress(kRotatingGroup, n); },
    const Players& players = kSeededPlayers) {
  const auto next = std::make_shared<std::atomic<int64_t>>(0);
  return std::make_unique<Crowd>(
      port, kFloodAddresses,
      [next, address = std::move(address)](int) {
        return address(static_cast<int>((*next)++ % kRotatingAddresses));
      },
      [players](int i) {
        return t::LoginPath(players.name(i % players.count), "guess" + std::to_string(i));
      },
      true);
}

FloodFigures MeasureRotating(const Side& side, const std::string& seed, const std::string& db) {
  CopyDatabase(seed, db);
  Server server(side, db);
  if (server.port() == 0) return {};
  const auto flood_start = Clock::now();
  const std::unique_ptr<Crowd> flood = StartRotatingFlood(server.port());
  FloodFigures f = PlayersUnderFlood(server, false);
  StopFlood(*flood, flood_start, &f);
  return f;
}

// The paced flood's accounts: more than the server remembers (4,096 players), and more than the
// flood logs in during a round, so every login of it needs a hash.
constexpr int kPacedAccounts = 6000;
// Under the default pace of 10 password checks an address per 10 s, so no paced login is
// refused for its address's own pace.
constexpr Clock::duration kPacedEvery = std::chrono::milliseconds(1250);

std::string PacedName(int account) { return "Paced" + std::to_string(account); }

// The players' database with the paced flood's accounts added directly, all with the hash of the
// players' password as their server made it: a hash a login made at the default cost, and so each
// of the flood's logins costs what a real one does, without 6,000 hashes to set up.
bool AddPacedAccounts(const std::string& players, const std::string& path) {
  CopyDatabase(players, path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  const std::vector<std::string> hash =
      Row(db, "SELECT password_hash FROM accounts WHERE name = '" + PlayerName(0) + "'");
  sqlite3_stmt* add = nullptr;
  bool ok = hash.size() == 1 && Sql(db, "BEGIN") &&
            sqlite3_prepare_v2(db, "INSERT INTO accounts(name, password_hash) VALUES(?1, ?2)", -1,
                               &add, nullptr) == SQLITE_OK;
  for (int a = 0; ok && a < kPacedAccounts; ++a) {
    const std::string name = PacedName(a);
    sqlite3_bind_text(add, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(add, 2, hash[0].c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(add) == SQLITE_DONE;
    sqlite3_reset(add);
  }
  if (!ok)
    std::fprintf(stderr, "score_server_load: filling %s: %s\n", path.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(add);
  ok = ok && Sql(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// Right-password logins from 256 addresses (16 networks of 16), each address cycling through its
// own share of the accounts at kPacedEvery: none fails and none runs over its pace.
FloodFigures MeasurePaced(const Side& side, const std::string& seed, const std::string& db) {
  CopyDatabase(seed, db);
  Server server(side, db);
  if (server.port() == 0) return {};
  const auto logins = std::make_shared<std::vector<int>>(kFloodAddresses);
  const auto flood_start = Clock::now();
  Crowd flood(
      server.port(), kFloodAddresses, [](int i) { return NetworkAddress(kPacedGroup, i); },
      [logins](int i) {
        // Address i's accounts are i, i + 256, i + 512, ...; only its own thread counts its logins.
        const int own = (kPacedAccounts - i + kFloodAddresses - 1) / kFloodAddresses;
        const int n = (*logins)[static_cast<size_t>(i)]++;
        return t::LoginPath(PacedName(i + kFloodAddresses * (n % own)), "secret");
      },
      true, kPacedEvery);
  FloodFigures f = PlayersUnderFlood(server, false);
  StopFlood(flood, flood_start, &f);
  return f;
}

// How many of the players hold a best record in path, read beside the running server; -1 when
// it cannot be read.
int PlayersWithRecords(const std::string& path) {
  sqlite3* db = nullptr;
  int count = -1;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    const std::vector<std::string> row =
        Row(db,
            "SELECT COUNT(DISTINCT a.id) FROM best_records b JOIN accounts a ON a.id = b.account_id"
            " WHERE a.name LIKE 'Player%'");
    if (row.size() == 1) count = std::stoi(row[0]);
  }
  sqlite3_close(db);
  return count;
}

// The players log in once before the flood, so the server remembers their credentials; during
// the rotating flood they log in again and upload, which needs no hash.
FloodFigures MeasureRemembered(const Side& side, const std::string& seed, const std::string& db) {
  CopyDatabase(seed, db);
  Server server(side, db);
  if (server.port() == 0) return {};
  std::atomic<int> remembered{0};
  {
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
      players.emplace_back([&, i] {
        const t::Timed login = Ask(server.port(), t::LoginPath(PlayerName(i), "secret"),
                                   t::LoopbackAddress(kPlayerGroup, i));
        if (Starts(t::BodyOf(login.e.reply), "Password Correct|")) ++remembered;
      });
    }
    for (std::thread& th : players) th.join();
  }
  if (remembered != kPlayers) {
    std::fprintf(stderr, "score_server_load: only %d of %d players logged in before the flood\n",
                 remembered.load(), kPlayers);
  }
  const auto flood_start = Clock::now();
  const std::unique_ptr<Crowd> flood = StartRotatingFlood(server.port());
  FloodFigures f = PlayersUnderFlood(server, true);
  f.in_database = PlayersWithRecords(db);
  StopFlood(*flood, flood_start, &f);
  return f;
}

// --- returning: players' networks known before a restart --------------------------------------

// Player i's own network, 127.9.i.0/24: it registers from host 10 and logs in under the flood
// from host 20, as a player's address changes within the network of its provider.
std::string ReturningAddress(int player, int host) {
  return "127." + std::to_string(kReturningGroup) + "." + std::to_string(player) + "." +
         std::to_string(host);
}
const Players kReturningPlayers = {kPlayers, PlayerName,
                                   [](int i) { return ReturningAddress(i, 20); }};

// One address in each of 4,096 /24s, 127.32.0.1 to 127.47.255.1: as many networks as addresses,
// so taking turns by network gives the players no edge; only what the server knew of their
// networks before the restart can.
std::string SpreadFloodAddress(int n) {
  return "127." + std::to_string(32 + n / 256) + "." + std::to_string(n % 256) + ".1";
}

// The database lives in a folder of its own, made anew each round: whatever a server keeps
// beside it goes through the restart with it.
FloodFigures MeasureReturning(const Side& side, const std::filesystem::path& folder,
                              double warm_up) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string db = (folder / "scores.db").string();
  {
    Server first(side, db);
    if (first.port() == 0) return {};
    const int made = RegisterPlayers(first.port(), kReturningPlayers,
                                     [](int i) { return ReturningAddress(i, 10); });
    std::atomic<int> in{0};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
      players.emplace_back([&, i] {
        const t::Timed login =
            Ask(first.port(), t::LoginPath(PlayerName(i), "secret"), ReturningAddress(i, 10));
        if (Starts(t::BodyOf(login.e.reply), "Password Correct|")) ++in;
      });
    }
    for (std::thread& th : players) th.join();
    if (made != kPlayers || in != kPlayers) {
      std::fprintf(stderr,
                   "score_server_load: before the restart %d of %d players registered, %d logged"
                   " in\n",
                   made, kPlayers, in.load());
    }
    if (!first.Stop()) std::fprintf(stderr, "score_server_load: the first server did not stop\n");
  }
  Server server(side, db);
  if (server.port() == 0) return {};
  const auto flood_start = Clock::now();
  const std::unique_ptr<Crowd> flood =
      StartRotatingFlood(server.port(), SpreadFloodAddress, kReturningPlayers);
  FloodFigures f = PlayersUnderFlood(server, false, kReturningPlayers, warm_up);
  StopFlood(*flood, flood_start, &f);
  return f;
}

// --- ipv6: one /48 behind the proxy -------------------------------------------------------------

// The text of an IPv6 address as inet_ntop writes it, as nginx writes a client's.
std::string Ipv6(const std::array<uint16_t, 8>& groups) {
  in6_addr address{};
  for (size_t i = 0; i < groups.size(); ++i) {
    address.s6_addr[2 * i] = static_cast<uint8_t>(groups[i] >> 8);
    address.s6_addr[2 * i + 1] = static_cast<uint8_t>(groups[i] & 0xff);
  }
  char text[INET6_ADDRSTRLEN] = "";
  inet_ntop(AF_INET6, &address, text, sizeof text);
  return text;
}

constexpr int kNewPlayers = 5;
std::string NewcomerName(int i) { return "Newcomer" + std::to_string(i); }
// Each new player made its account from 2001:db8:100+i::/48 and logs in, for the first time
// since, from 2001:db8:200+i::/48; the flood is in 2001:db8:a::/48.
const Players kNewPlayersV6 = {
    kNewPlayers, NewcomerName, [](int i) {
      return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x200 + i), 1, 0, 0, 0, 0x20});
    }};
std::string NewcomerHome(int i) {
  return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x100 + i), 1, 0, 0, 0, 0x10});
}
// One address in each of 4,096 /64s of 2001:db8:a::/48.
std::string Ipv6FloodAddress(int n) {
  return Ipv6({0x2001, 0xdb8, 0xa, static_cast<uint16_t>(n), 0, 0, 0, 1});
}
// The registering /64, 2001:db8:b:1::/64, an address of it for each attempt.
constexpr int kSignups = 40;
std::string SignupAddress(int k) {
  return Ipv6({0x2001, 0xdb8, 0xb, 1, 0, 0, 0, static_cast<uint16_t>(k + 1)});
}

struct Ipv6Figures {
  FloodFigures players;
  Tally signups;
  int made = 0;                  // answered "Welcome!"
  double cpu_s = 0, wall_s = 0;  // over the registration phase
};

// kSignups registrations from one /64, started evenly over phase_s, each on a thread of its own
// so that a slow answer does not hold back the next; the flood has stopped.
void MeasureSignups(const Server& server, double phase_s, Ipv6Figures* f) {
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  std::vector<t::Timed> answers(kSignups);
  std::vector<std::thread> threads;
  for (int k = 0; k < kSignups; ++k) {
    threads.emplace_back([&, k] {
      std::this_thread::sleep_until(start +
                                    std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(phase_s * k / kSignups)));
      answers[static_cast<size_t>(k)] = Ask(
          server.port(), t::LoginPath("Signup" + std::to_string(k), "secret"), SignupAddress(k));
    });
  }
  for (std::thread& th : threads) th.join();
  f->wall_s = Seconds(Clock::now() - start);
  f->cpu_s = server.CpuSeconds() - cpu_start;
  for (const t::Timed& answer : answers) {
    f->signups.Add(answer);
    if (Starts(t::BodyOf(answer.e.reply), "Welcome!|")) ++f->made;
  }
}

// The seed is in a folder of its own, copied whole for each round.
Ipv6Figures MeasureIpv6(const Side& side, const std::filesystem::path& seed,
                        const std::filesystem::path& folder, double warm_up, double phase_s) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(seed, folder, std::filesystem::copy_options::recursive);
  Server server(side, (folder / "scores.db").string(), kTrustingProxy);
  Ipv6Figures f;
  if (server.port() == 0) return f;
  const auto flood_start = Clock::now();
  {
    const std::unique_ptr<Crowd> flood =
        StartRotatingFlood(server.port(), Ipv6FloodAddress, kNewPlayersV6);
    f.players = PlayersUnderFlood(server, false, kNewPlayersV6, warm_up);
    StopFlood(*flood, flood_start, &f.players);
  }
  MeasureSignups(server, phase_s, &f);
  return f;
}

void PrintIpv6(const Ipv6Figures& f) {
  PrintFlood(f.players);
  // Under the round's own line, past its "  round N side" head.
  std::printf("%25s registrations from one /64: made %2d/%d [%s] | cpu %.2f s over %.2f s\n", "",
              f.made, kSignups, f.signups.Statuses().c_str(), f.cpu_s, f.wall_s);
}

void SummariseIpv6(const std::vector<Ipv6Figures>& list) {
  using F = Ipv6Figures;
  std::vector<FloodFigures> players;
  std::string made;
  for (const F& f : list) {
    players.push_back(f.players);
    made += (made.empty() ? "" : ", ") + std::to_string(f.made);
  }
  SummariseFlood(players);
  std::printf("%19s registrations from one /64: made %s of %d; median %.1f s, cpu %.2f s a round\n",
              "", made.c_str(), kSignups,
              Median(Each<F>(list, [](const F& f) { return f.wall_s; })),
              Median(Each<F>(list, [](const F& f) { return f.cpu_s; })));
}

// --- own48, own24, name48, name24: floods from inside networks the server knows ---------------

// After a restart, as in the returning case: 10 returning players, whose networks the server
// knows from a login before it, and 10 new players registering from networks of their own, one
// every 0.3 s, alternately, while the flood runs for kKnownFloodSeconds.
constexpr double kKnownFloodSeconds = 16;
constexpr double kKnownWarmUp = 3;

// Player i's networks in one family: it registers and first logs in from home(i), comes back
// under the flood from returning(i), another address of the same network; new player i
// registers from newcomer(i).
struct Homes {
  std::function<std::string(int)> home, returning, newcomer;
};
const Homes kHomesV4 = {
    [](int i) { return ReturningAddress(i, 10); }, [](int i) { return ReturningAddress(i, 20); },
    [](int i) {
      return "127." + std::to_string(kNewcomerGroup) + "." + std::to_string(i) + ".20";
    }};
// Returning player i's /48 is 2001:db8:300+i::/48, new player i's 2001:db8:400+i::/48.
uint16_t ReturningSite(int i) { return static_cast<uint16_t>(0x300 + i); }
const Homes kHomesV6 = {
    [](int i) {
      return Ipv6({0x2001, 0xdb8, ReturningSite(i), 1, 0, 0, 0, 0x10});
    },
    [](int i) {
      return Ipv6({0x2001, 0xdb8, ReturningSite(i), 2, 0, 0, 0, 0x20});
    },
    [](int i) {
      return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x400 + i), 1, 0, 0, 0, 0x20});
    }};

std::string NewbieName(int i) { return "Newbie" + std::to_string(i); }
std::string IntruderName(int k) { return "Intruder" + std::to_string(k); }

// The n-th of a stream of addresses spread at random (but the same in every round) over the /48
// 2001:db8:SITE::/48: a fresh /64 and interface for nearly every exchange.
std::string RandomIn48(uint16_t site, uint64_t n) {
  uint64_t z = n * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  z ^= z >> 31;
  const auto g = [z](int shift) { return static_cast<uint16_t>(z >> shift); };
  return Ipv6({0x2001, 0xdb8, site, g(0), g(16), g(32), g(48), static_cast<uint16_t>(n | 1)});
}

// The attacker's /24 is 127.11.0.0/24, its /48 2001:db8:bad::/48.
constexpr uint16_t kIntruderSite = 0xbad;
std::string IntruderV4(int host) {
  return "127." + std::to_string(kIntruderGroup) + ".0." + std::to_string(host);
}
// Host h (1 to 253) of player 0's /24 other than the address it logs in from under the flood.
std::string NeighbourOfPlayer0(uint64_t n) {
  const int host = static_cast<int>(n % 253) + 1;
  return ReturningAddress(0, host >= 20 ? host + 1 : host);
}

struct KnownFlood {
  const char* name;
  const char* title;
  const Homes* homes;
  // Accounts the attacker tries to register (and then logs in to once) before the restart, the
  // k-th from own_home(k).
  int own_accounts;
  std::function<std::string(int)> own_home;
  // The address and the name of the flood's n-th wrong-password login.
  std::function<std::string(uint64_t)> from, guessed;
  // Instead: right passwords for the attacker's own accounts, each from its own network, client
  // i's k-th login for account (i + 256 k) mod own_accounts.
  bool own_logins = false;
};

const KnownFlood kKnownFloods[] = {
    {"own48",
     "own48: one account of the attacker's own made from 2001:db8:bad::/48, then wrong passwords"
     " for it from random addresses of that /48",
     &kHomesV6, 1,
     [](int) {
       return Ipv6({0x2001, 0xdb8, kIntruderSite, 1, 0, 0, 0, 1});
     },
     [](uint64_t n) { return RandomIn48(kIntruderSite, n); },
     [](uint64_t) { return IntruderName(0); }},
    {"own24",
     "own24: 21 accounts tried from 127.11.0.0/24 (the 21st over its network's hourly 20), then"
     " wrong passwords for them from the /24's 254 addresses",
     &kHomesV4, 21, [](int k) { return IntruderV4(k + 1); },
     [](uint64_t n) { return IntruderV4(static_cast<int>(n % 254) + 1); },
     [](uint64_t n) { return IntruderName(static_cast<int>(n % 20)); }},
    {"name48",
     "name48: no account; wrong passwords for Player0 from random addresses of Player0's own /48",
     &kHomesV6,
     0,
     {},
     [](uint64_t n) { return RandomIn48(ReturningSite(0), n); },
     [](uint64_t) { return PlayerName(0); }},
    {"name24",
     "name24: no account; wrong passwords for Player0 from the other 253 addresses of Player0's"
     " own /24",
     &kHomesV4,
     0,
     {},
     NeighbourOfPlayer0,
     [](uint64_t) { return PlayerName(0); }},
    {"spread",
     "spread: 4,200 accounts of the attacker's own made from 210 /24s (127.14.0.0 to"
     " 127.14.209.0, 20 each) and logged in to once each, then right-password logins for them,"
     " each from its own /24 (more accounts than the server remembers, so each login hashes)",
     &kHomesV4, 4200,
     [](int k) {
       return "127.14." + std::to_string(k / 20) + "." + std::to_string(k % 20 + 1);
     },
     {}, {}, true},
};

// How the players of one kind fared: each one's time, status, and whether it was in (accepted
// within the game's 5 s).
struct Arrivals {
  std::vector<double> ms;
  std::vector<int> status;
  int in = 0;
  std::string out;  // the numbers of those not in, "0,3"
  void Add(const t::Timed& e, const std::string& accepted) {
    if (Starts(t::BodyOf(e.e.reply), accepted) &&
        e.ms <= static_cast<double>(t::kGameExchangeLimit.count())) {
      ++in;
    } else {
      out += (out.empty() ? "" : ",") + std::to_string(ms.size());
    }
    ms.push_back(e.ms);
    status.push_back(StatusOf(e));
  }
  std::string Statuses() const {
    std::map<int, int> counts;
    for (const int s : status) ++counts[s];
    std::string text;
    for (const auto& [s, count] : counts) {
      text += (text.empty() ? "" : " ") + std::to_string(s) + ":" + std::to_string(count);
    }
    return text;
  }
  // "in/of (median M ms, worst W ms) [statuses]", and which were out when some were.
  std::string Line() const {
    char text[160];
    std::snprintf(text, sizeof text, "%2d/%zu in (median %5.0f ms, worst %5.0f ms) [%s]", in,
                  ms.size(), Median(ms), Percentile(ms, 100), Statuses().c_str());
    return text + (out.empty() || in == 0 ? "" : " out: " + out);
  }
};

// Registers players.count accounts from home(i) and logs each in once from there; how many
// accounts were made and how many logins accepted. One at a time when sequential, so a limit
// refuses the last ones.
std::pair<int, int> RegisterAndLogIn(int port, const std::function<std::string(int)>& name,
                                     const std::function<std::string(int)>& home, int count,
                                     bool sequential) {
  std::atomic<int> made{0}, in{0};
  const auto one = [&](int i) {
    if (!Register(port, name(i), "secret", home(i))) return;
    ++made;
    const t::Timed login = Ask(port, t::LoginPath(name(i), "secret"), home(i));
    if (Starts(t::BodyOf(login.e.reply), "Password Correct|")) ++in;
  };
  if (sequential) {
    for (int i = 0; i < count; ++i) one(i);
  } else {
    // At most 64 at once: a few thousand accounts are made by a crowd, not a thread each.
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < std::min(count, 64); ++t) {
      threads.emplace_back([&] {
        for (int i; (i = next++) < count;) one(i);
      });
    }
    for (std::thread& th : threads) th.join();
  }
  return {made.load(), in.load()};
}

// The database of a case as its side's server left it: the returning players and the attacker's
// accounts made and logged in once; what was made is printed.
bool SeedKnownFlood(const Side& side, const KnownFlood& flood, const std::filesystem::path& seed) {
  std::filesystem::remove_all(seed);
  std::filesystem::create_directories(seed);
  Server server(side, (seed / "scores.db").string(), kTrustingProxy);
  if (server.port() == 0) return false;
  const auto players =
      RegisterAndLogIn(server.port(), PlayerName, flood.homes->home, kPlayers, false);
  std::printf("  %s: %d of %d players registered, %d logged in", side.name.c_str(), players.first,
              kPlayers, players.second);
  if (flood.own_accounts > 0) {
    const auto own = RegisterAndLogIn(server.port(), IntruderName, flood.own_home,
                                      flood.own_accounts, !flood.own_logins);
    std::printf("; the attacker's accounts: %d of %d made", own.first, flood.own_accounts);
  }
  std::printf("\n");
  return server.Stop() && players.first == kPlayers && players.second == kPlayers;
}

struct KnownFigures {
  Arrivals returning, newcomers;
  Tally flood;
  double cpu_s = 0, wall_s = 0;  // the server's, over the flood
};

KnownFigures MeasureKnownFlood(const Side& side, const KnownFlood& case_flood,
                               const std::filesystem::path& seed,
                               const std::filesystem::path& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::copy(seed, folder, std::filesystem::copy_options::recursive);
  Server server(side, (folder / "scores.db").string(), kTrustingProxy);
  KnownFigures f;
  if (server.port() == 0) return f;
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  const auto next_from = std::make_shared<std::atomic<uint64_t>>(0);
  const auto next_name = std::make_shared<std::atomic<uint64_t>>(0);
  // Each client's own count of logins, for own_logins: its address is asked for first.
  const auto logins = std::make_shared<std::vector<int64_t>>(kFloodAddresses);
  const auto account = [logins, &case_flood](int i) {
    return static_cast<int>((i + 256 * (*logins)[static_cast<size_t>(i)]) %
                            case_flood.own_accounts);
  };
  Crowd flood(
      server.port(), kFloodAddresses,
      [next_from, &case_flood, account](int i) {
        if (case_flood.own_logins) return case_flood.own_home(account(i));
        return case_flood.from((*next_from)++);
      },
      [next_name, &case_flood, account, logins](int i) {
        if (case_flood.own_logins) {
          const int k = account(i);
          ++(*logins)[static_cast<size_t>(i)];
          return t::LoginPath(IntruderName(k), "secret");
        }
        return t::LoginPath(case_flood.guessed((*next_name)++), "guess" + std::to_string(i));
      },
      true);
  SleepSeconds(kKnownWarmUp);
  std::vector<t::Timed> returning(kPlayers), newcomers(kPlayers);
  std::vector<std::thread> players;
  const Homes& homes = *case_flood.homes;
  for (int j = 0; j < 2 * kPlayers; ++j) {
    players.emplace_back([&, j] {
      SleepSeconds(0.3 * j);
      const int i = j / 2;
      const auto at = static_cast<size_t>(i);
      if (j % 2 == 0) {
        returning[at] =
            Ask(server.port(), t::LoginPath(PlayerName(i), "secret"), homes.returning(i));
      } else {
        newcomers[at] =
            Ask(server.port(), t::LoginPath(NewbieName(i), "secret"), homes.newcomer(i));
      }
    });
  }
  for (std::thread& th : players) th.join();
  std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                            std::chrono::duration<double>(kKnownFloodSeconds)));
  f.flood = flood.Stop();
  f.wall_s = Seconds(Clock::now() - start);
  f.cpu_s = server.CpuSeconds() - cpu_start;
  for (const t::Timed& e : returning) f.returning.Add(e, "Password Correct|");
  for (const t::Timed& e : newcomers) f.newcomers.Add(e, "Welcome!|");
  return f;
}

void PrintKnownFlood(const KnownFigures& f) {
  std::printf("new %s | returning %s | flood %.0f/s [%s] | cpu %.2f s over %.2f s\n",
              f.newcomers.Line().c_str(), f.returning.Line().c_str(),
              f.flood.ms.size() / std::max(f.wall_s, 1e-9), f.flood.Statuses().c_str(), f.cpu_s,
              f.wall_s);
}

// A figure's median over the rounds with its spread, "M (LOW-HIGH)".
std::string Spread(const std::vector<double>& values, const char* format = "%.0f") {
  if (values.empty()) return "-";
  char median[32], low[32], high[32];
  std::snprintf(median, sizeof median, format, Median(values));
  std::snprintf(low, sizeof low, format, *std::min_element(values.begin(), values.end()));
  std::snprintf(high, sizeof high, format, *std::max_element(values.begin(), values.end()));
  return std::string(median) + " (" + low + "-" + high + ")";
}

// Over the rounds: each round's count in, then the median of their medians and worsts.
std::string SummariseArrivals(const std::vector<Arrivals>& list) {
  std::string in;
  std::vector<double> medians, worsts;
  for (const Arrivals& a : list) {
    in += (in.empty() ? "" : ",") + std::to_string(a.in);
    medians.push_back(Median(a.ms));
    worsts.push_back(Percentile(a.ms, 100));
  }
  const size_t of = list.empty() ? 0 : list.front().ms.size();
  return in + " of " + std::to_string(of) + ", median " + Spread(medians) + " ms, worst " +
         Spread(worsts) + " ms";
}

void SummariseKnownFlood(const std::vector<KnownFigures>& list) {
  using F = KnownFigures;
  std::vector<Arrivals> returning, newcomers;
  for (const F& f : list) {
    returning.push_back(f.returning);
    newcomers.push_back(f.newcomers);
  }
  std::printf("new in %s | returning in %s | cpu %s s over %s s\n",
              SummariseArrivals(newcomers).c_str(), SummariseArrivals(returning).c_str(),
              Spread(Each<F>(list, [](const F& f) { return f.cpu_s; }), "%.1f").c_str(),
              Spread(Each<F>(list, [](const F& f) { return f.wall_s; }), "%.1f").c_str());
}

// --- held: a burst of connections that never read their answers -------------------------------

constexpr int kHeldConnections = 16500;
constexpr double kBurstSeconds = 10;
// New players from other networks probe at these seconds after the burst, five at a time.
constexpr std::array<double, 5> kProbeAfter = {0, 5, 10, 15, 20};
constexpr int kProbers = 5;
// When the held connections' answers are read, after the burst.
constexpr double kAnswersAfter = 45;
// The holder's /48, 2001:db8:bad::/48 as in own48, and its one account.
const std::string kHolderHome = Ipv6({0x2001, 0xdb8, kIntruderSite, 1, 0, 0, 0, 1});
const std::string kHolderName = IntruderName(0);
// Prober k registers from a /48 of its own, 2001:db8:500+k::/48.
std::string ProberAddress(int k) {
  return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x500 + k), 1, 0, 0, 0, 0x20});
}

// What the server uses, from /proc.
struct ServerUse {
  int files = 0;                // descriptors it holds
  long rss_kb = 0, hwm_kb = 0;  // VmRSS, VmHWM
  double cpu_s = 0;
};
ServerUse UseOf(const Server& server) {
  ServerUse use;
  const std::string proc = "/proc/" + std::to_string(server.pid());
  std::error_code error;
  for (std::filesystem::directory_iterator it(proc + "/fd", error), end; !error && it != end;
       it.increment(error)) {
    ++use.files;
  }
  std::ifstream status(proc + "/status");
  for (std::string line; std::getline(status, line);) {
    if (Starts(line, "VmRSS:")) use.rss_kb = std::atol(line.c_str() + 6);
    if (Starts(line, "VmHWM:")) use.hwm_kb = std::atol(line.c_str() + 6);
  }
  use.cpu_s = server.CpuSeconds();
  return use;
}
// The soft limit of open files in force for the server, as /proc shows it.
std::string FileLimitOf(const Server& server) {
  std::ifstream limits("/proc/" + std::to_string(server.pid()) + "/limits");
  for (std::string line; std::getline(limits, line);) {
    if (Starts(line, "Max open files")) {
      std::istringstream fields(line.substr(14));
      std::string soft;
      fields >> soft;
      return soft;
    }
  }
  return "?";
}

// One thread opening count connections to the server evenly over seconds (from 127.0.0.1, as a
// proxy's), each sending request(i) once it is connected and then never reading, until
// Stop(); then Answers() reads what each was sent meanwhile.
class HeldBurst {
 public:
  HeldBurst(int port, int count, double seconds, std::function<std::string(int)> request)
      : fds_(static_cast<size_t>(count), -1),
        sent_(static_cast<size_t>(count), false),
        thread_([=, this] { Hold(port, count, seconds, request); }) {}
  ~HeldBurst() {
    Stop();
    for (const int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // Blocks until every connection was started (or Stop).
  Clock::time_point AwaitOpened() {
    while (!opened_all_ && !stop_) SleepSeconds(0.01);
    return opened_at_;
  }
  int opened() const { return opened_; }
  int heads_sent() const { return heads_; }
  int failed() const { return failed_; }
  // After Stop: each connection by what it was sent, its status or what became of it instead.
  std::map<std::string, int> Answers() {
    std::map<std::string, int> answers;
    for (size_t i = 0; i < fds_.size(); ++i) {
      if (fds_[i] < 0) {
        ++answers["failed"];
        continue;
      }
      if (!sent_[i]) {
        ++answers["never connected"];
        continue;
      }
      std::string reply;
      char buffer[4096];
      ssize_t n;
      while ((n = recv(fds_[i], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
        reply.append(buffer, static_cast<size_t>(n));
      }
      if (!reply.empty()) {
        ++answers[std::to_string(t::StatusOf(reply))];
      } else if (n == 0) {
        ++answers["closed unanswered"];
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        ++answers["still waiting"];
      } else {
        ++answers["reset"];
      }
    }
    return answers;
  }

 private:
  void Hold(int port, int count, double seconds, const std::function<std::string(int)>& request) {
    // At the default priority, unlike the floods' clients: at the lowest one, on a loaded machine
    // the burst would take several times its seconds, and its pace is the measure.
    const int poller = epoll_create1(EPOLL_CLOEXEC);
    const auto start = Clock::now();
    int next = 0;
    std::vector<epoll_event> events(1024);
    while (!stop_) {
      const auto due =
          std::min(count, static_cast<int>(Seconds(Clock::now() - start) / seconds * count) + 1);
      for (; next < due; ++next) {
        const int fd = t::StartConnect("127.0.0.1", port);
        epoll_event watch{};
        watch.events = EPOLLOUT;
        watch.data.u32 = static_cast<uint32_t>(next);
        if (fd < 0 || epoll_ctl(poller, EPOLL_CTL_ADD, fd, &watch) != 0) {
          if (fd >= 0) close(fd);
          ++failed_;
          continue;
        }
        fds_[static_cast<size_t>(next)] = fd;
        ++opened_;
      }
      if (next == count && !opened_all_) {
        opened_at_ = Clock::now();
        opened_all_ = true;
      }
      const int ready = epoll_wait(poller, events.data(), static_cast<int>(events.size()), 5);
      for (int e = 0; e < ready; ++e) {
        const auto i = static_cast<size_t>(events[static_cast<size_t>(e)].data.u32);
        const int fd = fds_[i];
        epoll_ctl(poller, EPOLL_CTL_DEL, fd, nullptr);
        if ((events[static_cast<size_t>(e)].events & (EPOLLERR | EPOLLHUP)) != 0) {
          close(fd);
          fds_[i] = -1;
          ++failed_;
          continue;
        }
        const std::string head = request(static_cast<int>(i));
        send(fd, head.data(), head.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        sent_[i] = true;
        ++heads_;
      }
    }
    close(poller);
  }

  std::vector<int> fds_;
  std::vector<bool> sent_;
  std::atomic<bool> stop_{false}, opened_all_{false};
  std::atomic<int> opened_{0}, heads_{0}, failed_{0};
  Clock::time_point opened_at_{};
  std::thread thread_;
};

struct Probe {
  double after_s = 0;  // after the burst
  int heads_sent = 0;  // of the held connections, by the probe
  Arrivals players;
  ServerUse use;  // as the probe ends; its CPU since the burst began
};

struct HeldFigures {
  int opened = 0, failed = 0;
  double burst_s = 0;
  std::string file_limit;
  std::vector<Probe> probes;
  std::map<std::string, int> answers;
  ServerUse end;
  double cpu_s = 0, wall_s = 0;  // from the burst's start to the reading of the answers
};

// kProbers new players registering from /48s of their own, 0.1 s apart.
Arrivals ProbeNewPlayers(const Server& server, int first) {
  std::vector<t::Timed> answers(kProbers);
  std::vector<std::thread> threads;
  for (int j = 0; j < kProbers; ++j) {
    threads.emplace_back([&, j] {
      SleepSeconds(0.1 * j);
      answers[static_cast<size_t>(j)] =
          Ask(server.port(), t::LoginPath("Prober" + std::to_string(first + j), "secret"),
              ProberAddress(first + j));
    });
  }
  for (std::thread& th : threads) th.join();
  Arrivals arrivals;
  for (const t::Timed& e : answers) arrivals.Add(e, "Welcome!|");
  return arrivals;
}

HeldFigures MeasureHeld(const Side& side, const std::string& db) {
  RemoveDatabase(db);
  Server server(side, db, kTrustingProxy);
  HeldFigures f;
  if (server.port() == 0) return f;
  f.file_limit = FileLimitOf(server);
  // The holder's own account, its network known from a login.
  if (!Register(server.port(), kHolderName, "secret", kHolderHome) ||
      !Starts(
          t::BodyOf(Ask(server.port(), t::LoginPath(kHolderName, "secret"), kHolderHome).e.reply),
          "Password Correct|")) {
    std::fprintf(stderr, "score_server_load: the holder's account could not be made\n");
  }
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  HeldBurst burst(server.port(), kHeldConnections, kBurstSeconds, [](int i) {
    return ProxiedRequest(t::LoginPath(kHolderName, "guess" + std::to_string(i)),
                          RandomIn48(kIntruderSite, static_cast<uint64_t>(i)));
  });
  const Clock::time_point opened = burst.AwaitOpened();
  f.burst_s = Seconds(opened - start);
  f.opened = burst.opened();
  // Each probe on a thread of its own, so that one waiting out the game's limit does not put
  // the next one late.
  f.probes.resize(kProbeAfter.size());
  std::vector<std::thread> probers;
  for (size_t p = 0; p < kProbeAfter.size(); ++p) {
    probers.emplace_back([&, p] {
      std::this_thread::sleep_until(opened + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(kProbeAfter[p])));
      Probe& probe = f.probes[p];
      probe.after_s = Seconds(Clock::now() - opened);
      probe.heads_sent = burst.heads_sent();
      probe.players = ProbeNewPlayers(server, static_cast<int>(p) * kProbers);
      probe.use = UseOf(server);
      probe.use.cpu_s -= cpu_start;
    });
  }
  for (std::thread& th : probers) th.join();
  std::this_thread::sleep_until(opened + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(kAnswersAfter)));
  burst.Stop();
  f.end = UseOf(server);
  f.failed = burst.failed();
  f.answers = burst.Answers();
  f.wall_s = Seconds(Clock::now() - start);
  f.cpu_s = server.CpuSeconds() - cpu_start;
  return f;
}

std::string AnswersText(const std::map<std::string, int>& answers) {
  std::string text;
  for (const auto& [what, count] : answers) {
    text += (text.empty() ? "" : ", ") + what + ": " + std::to_string(count);
  }
  return text;
}

void PrintHeld(const HeldFigures& f) {
  std::printf("%d opened in %.1f s (%d failed), the server's open-file limit %s\n", f.opened,
              f.burst_s, f.failed, f.file_limit.c_str());
  for (const Probe& p : f.probes) {
    std::printf(
        "%25s +%4.1f s: new %s | heads sent %5d | server: %5d files, VmRSS %4ld MB, VmHWM %4ld"
        " MB, cpu %6.2f s\n",
        "", p.after_s, p.players.Line().c_str(), p.heads_sent, p.use.files, p.use.rss_kb / 1024,
        p.use.hwm_kb / 1024, p.use.cpu_s);
  }
  std::printf("%25s after %.0f s: the held connections' answers [%s] | cpu %.2f s over %.2f s\n",
              "", kAnswersAfter, AnswersText(f.answers).c_str(), f.cpu_s, f.wall_s);
}

void SummariseHeld(const std::vector<HeldFigures>& list) {
  using F = HeldFigures;
  std::string probes;
  for (size_t p = 0; p < kProbeAfter.size(); ++p) {
    std::vector<Arrivals> at;
    for (const F& f : list) {
      if (p < f.probes.size()) at.push_back(f.probes[p].players);
    }
    char head[32];
    std::snprintf(head, sizeof head, "%s+%.0f s ", probes.empty() ? "" : "; ", kProbeAfter[p]);
    probes += head + SummariseArrivals(at);
  }
  std::map<std::string, int> answers;
  std::vector<double> files, hwm;
  for (const F& f : list) {
    for (const auto& [what, count] : f.answers) answers[what] += count;
    double most = 0;
    for (const Probe& p : f.probes) most = std::max(most, static_cast<double>(p.use.files));
    files.push_back(most);
    hwm.push_back(static_cast<double>(f.end.hwm_kb) / 1024);
  }
  std::printf(
      "new %s\n%19s server files at most %s, VmHWM %s MB; answers over the rounds [%s]; cpu %s s"
      " over %s s\n",
      probes.c_str(), "", Spread(files).c_str(), Spread(hwm).c_str(), AnswersText(answers).c_str(),
      Spread(Each<F>(list, [](const F& f) { return f.cpu_s; }), "%.1f").c_str(),
      Spread(Each<F>(list, [](const F& f) { return f.wall_s; }), "%.1f").c_str());
}

// --- slow: 4,096 connections dripping their heads -----------------------------------------------

constexpr int kDripAddresses = 256;
constexpr int kDripsPerAddress = 16;

// One thread holding every slow connection: each gets the next byte of a table request every
// 0.5 s, never the last one, and is opened again as soon as the server closes it.
class Drip {
 public:
  explicit Drip(int port) : thread_([this, port] { Keep(port); }) {}
  ~Drip() {
    stop_ = true;
    thread_.join();
  }
  int opened() const { return opened_; }
  int closed_by_server() const { return closed_; }

 private:
  void Keep(int port) {
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    const std::string request = t::GameRequest(t::TablePath("0"));
    struct Slot {
      int fd = -1;
      size_t sent = 0;
    };
    std::vector<Slot> slots(kDripAddresses * kDripsPerAddress);
    while (!stop_) {
      const auto tick = Clock::now();
      for (size_t i = 0; i < slots.size(); ++i) {
        Slot& s = slots[i];
        if (s.fd >= 0 && Closed(s.fd)) {
          close(s.fd);
          s.fd = -1;
          ++closed_;
        }
        if (s.fd < 0) {
          s = {t::StartConnect(
                   "127.0.0.1", port,
                   t::LoopbackAddress(kDripGroup, static_cast<int>(i) / kDripsPerAddress)),
               0};
          if (s.fd >= 0) ++opened_;
          continue;
        }
        if (s.sent + 1 < request.size() &&
            send(s.fd, &request[s.sent], 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
          ++s.sent;
        }
      }
      std::this_thread::sleep_until(tick + std::chrono::milliseconds(500));
    }
    for (const Slot& s : slots) {
      if (s.fd >= 0) close(s.fd);
    }
  }
  // Whether the server has closed or reset fd; whatever it sent is dropped.
  static bool Closed(int fd) {
    char buffer[1024];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) continue;
      return n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    }
  }

  std::atomic<bool> stop_{false};
  std::atomic<int> opened_{0}, closed_{0};
  std::thread thread_;
};

struct SlowFigures {
  Tally fetches;
  int opened = 0, closed_by_server = 0;
  double cpu_s = 0, wall_s = 0;
};

SlowFigures MeasureSlow(const Side& side, double seconds, const std::string& db) {
  RemoveDatabase(db);
  Server server(side, db);
  SlowFigures f;
  if (server.port() == 0) return f;
  const std::string owner = t::LoopbackAddress(kOwnerGroup, 0);
  Register(server.port(), "Kestrel", "secret", owner);
  Ask(server.port(), t::UploadPath("Kestrel", "secret", t::LocalRecord(70, "Kes")), owner);
  {
    Drip drip(server.port());
    // Every slow connection opened, and the server's head deadline passed for the first ones.
    SleepSeconds(3);
    const double cpu_start = server.CpuSeconds();
    const auto start = Clock::now();
    // Four readers, each fetch from an address the server has not seen.
    std::atomic<int> next{0};
    std::vector<Tally> readers(4);
    std::vector<std::thread> threads;
    for (Tally& tally : readers) {
      threads.emplace_back([&] {
        while (Seconds(Clock::now() - start) < seconds) {
          tally.Add(
              Ask(server.port(), t::TablePath("0"), t::LoopbackAddress(kFreshReaderGroup, next++)));
          SleepSeconds(0.1);
        }
      });
    }
    for (std::thread& th : threads) th.join();
    f.wall_s = Seconds(Clock::now() - start);
    f.cpu_s = server.CpuSeconds() - cpu_start;
    for (const Tally& tally : readers) f.fetches.Add(tally);
    f.opened = drip.opened();
    f.closed_by_server = drip.closed_by_server();
  }
  return f;
}

void PrintSlow(const SlowFigures& f) {
  std::printf(
      "fetches %3zu: p99 %7.1f ms, worst %7.1f ms, failed %d (timed out %d) [%s] |"
      " slow connections opened %d, closed by the server %d | cpu %.2f s over %.2f s\n",
      f.fetches.ms.size(), Percentile(f.fetches.ms, 99), Percentile(f.fetches.ms, 100),
      f.fetches.Failures(), f.fetches.timeouts, f.fetches.Statuses().c_str(), f.opened,
      f.closed_by_server, f.cpu_s, f.wall_s);
}

void SummariseSlow(const std::vector<SlowFigures>& list) {
  Tally all;
  for (const SlowFigures& f : list) all.Add(f.fetches);
  const auto within =
      std::count_if(all.ms.begin(), all.ms.end(), [](double ms) { return ms <= 1000; });
  std::printf(
      "fetches %zu: p99 %.1f ms, worst %.1f ms, within 1 s %ld, failed %d (timed out %d);"
      " cpu %.2f s a round\n",
      all.ms.size(), Percentile(all.ms, 99), Percentile(all.ms, 100), static_cast<long>(within),
      all.Failures(), all.timeouts,
      Median(Each<SlowFigures>(list, [](const SlowFigures& f) { return f.cpu_s; })));
}

// --- uploads: a large database ------------------------------------------------------------------

constexpr int kUploaders = 4;
// Levels 0 to 19 of the first mode: tables 0, 100, ... 1900. Only table 0 is the game's; the
// others stand for what an older server took, which a server now keeps in the file unread.
constexpr int kTables = 20;

std::string UploaderName(int i) { return "Uploader" + std::to_string(i); }

// Fills the schema that the side's server made with records accounts x kTables best records of
// other players, written as that server stored the uploaders' own record (its lines with another
// score and name), and with arrivals after the uploaders'.
bool InsertRecords(const std::string& path, int records) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  const std::vector<std::string> model =
      Row(db,
          "SELECT a.password_hash, b.record_line, b.values_line, (SELECT MAX(arrival) FROM "
          "best_records)"
          " FROM best_records b JOIN accounts a ON a.id = b.account_id LIMIT 1");
  bool ok = model.size() == 4 && Sql(db, "PRAGMA synchronous = OFF; BEGIN");
  sqlite3_stmt* account = nullptr;
  sqlite3_stmt* best = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO accounts(name, password_hash) VALUES(?1, ?2)", -1,
                                &account, nullptr) == SQLITE_OK;
  ok = ok && sqlite3_prepare_v2(db,
                                "INSERT INTO best_records(account_id, table_id, score, record_line,"
                                " values_line, arrival) VALUES(?1, ?2, ?3, ?4, ?5, ?6)",
                                -1, &best, nullptr) == SQLITE_OK;
  if (ok) {
    // The model line is "score|name|rest".
    const std::string& line = model[1];
    const std::string rest = line.substr(line.find('|', line.find('|') + 1));
    std::mt19937 random(7);
    int64_t arrival = std::stoll(model[3]);
    const int accounts = records / kTables;
    for (int a = 0; ok && a < accounts; ++a) {
      const std::string name = "Bulk" + std::to_string(a);
      sqlite3_bind_text(account, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(account, 2, model[0].c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(account) == SQLITE_DONE;
      sqlite3_reset(account);
      const int64_t id = sqlite3_last_insert_rowid(db);
      for (int table = 0; ok && table < kTables; ++table) {
        const int64_t score = random() % 1000000;
        const std::string record_line = std::to_string(score) + "|" + name + rest;
        sqlite3_bind_int64(best, 1, id);
        sqlite3_bind_int64(best, 2, 100 * table);
        sqlite3_bind_int64(best, 3, score);
        sqlite3_bind_text(best, 4, record_line.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(best, 5, model[2].c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(best, 6, ++arrival);
        ok = sqlite3_step(best) == SQLITE_DONE;
        sqlite3_reset(best);
      }
    }
  }
  if (!ok)
    std::fprintf(stderr, "score_server_load: filling %s: %s\n", path.c_str(), sqlite3_errmsg(db));
  sqlite3_finalize(account);
  sqlite3_finalize(best);
  ok = ok && Sql(db, "COMMIT");
  sqlite3_close(db);
  return ok;
}

// The first side's server (the older one, when both are given) makes the schema and the
// uploaders' accounts, and the records go in directly, once: the 2 M inserts take half a minute.
bool MakeRecords(const Side& side, const std::string& path, int records) {
  RemoveDatabase(path);
  {
    Server server(side, path);
    if (server.port() == 0) return false;
    for (int i = 0; i < kUploaders; ++i) {
      const std::string name = UploaderName(i), from = t::LoopbackAddress(kUploaderGroup, i);
      if (!Register(server.port(), name, "secret", from)) return false;
      Ask(server.port(), t::UploadPath(name, "secret", t::LocalRecord(1, name)), from);
    }
    if (!server.Stop()) return false;
  }
  const auto start = Clock::now();
  if (!InsertRecords(path, records)) return false;
  std::printf("  %d records written in %.1f s\n", records, Seconds(Clock::now() - start));
  return true;
}

// Each side's server opens a copy once, so whatever it changes or builds on opening an existing
// database (a column, an index, a count) is in the copy that its rounds start from, and the
// time it takes is shown apart from the measure.
bool OpenRecords(const Side& side, const std::string& made, const std::string& seed) {
  CopyDatabase(made, seed);
  const auto start = Clock::now();
  Server server(side, seed);
  const double opened = Seconds(Clock::now() - start);
  std::printf("  %s: its server opened them in %.1f s\n", side.name.c_str(), opened);
  return server.port() != 0 && server.Stop();
}

struct UploadFigures {
  Load alone, during;
  Tally uploads;
  double upload_rate = 0;  // answered "Score received" a second
};

// Uploads are unpaced here (--logins 0): the case is what writing costs the table fetches, not
// the address limits.
UploadFigures MeasureUploads(const Side& side, const std::string& seed, const std::string& db,
                             double seconds) {
  CopyDatabase(seed, db);
  Server server(side, db, {"--logins", "0"});
  UploadFigures f;
  if (server.port() == 0) return f;
  const std::string table = t::TablePath("0");
  const auto fetch = [&](int) { return table; };
  f.alone = Run(server, 8, kReader, seconds, fetch);
  std::atomic<int64_t> next{0};
  const auto start = Clock::now();
  // Each upload a new best of its player on the fetched table, the one the game names.
  Crowd uploaders(
      server.port(), kUploaders, [](int i) { return t::LoopbackAddress(kUploaderGroup, i); },
      [&](int i) {
        const int64_t n = next++;
        return t::UploadPath(UploaderName(i), "secret",
                             t::LocalRecord(10000000 + n, UploaderName(i)));
      },
      false);
  SleepSeconds(0.25);
  f.during = Run(server, 8, kReader, seconds + 2, fetch);
  f.uploads = uploaders.Stop();
  f.upload_rate = f.uploads.Count(200) / Seconds(Clock::now() - start);
  return f;
}

void PrintUploads(const UploadFigures& f) {
  std::printf(
      "alone %7.0f/s p99 %6.1f ms cpu %5.2f s | while uploading %7.0f/s p99 %7.1f ms"
      " cpu %5.2f s over %.1f s | uploads %5.1f/s [%s]\n",
      f.alone.rate, f.alone.p99_ms, f.alone.cpu_s, f.during.rate, f.during.p99_ms, f.during.cpu_s,
      f.during.wall_s, f.upload_rate, f.uploads.Statuses().c_str());
}

void SummariseUploads(const std::vector<UploadFigures>& list) {
  using F = UploadFigures;
  std::printf(
      "alone %7.0f/s p99 %6.1f ms | while 4 clients upload %7.0f/s p99 %7.1f ms,"
      " uploads %5.1f/s\n",
      Median(Each<F>(list, [](const F& f) { return f.alone.rate; })),
      Median(Each<F>(list, [](const F& f) { return f.alone.p99_ms; })),
      Median(Each<F>(list, [](const F& f) { return f.during.rate; })),
      Median(Each<F>(list, [](const F& f) { return f.during.p99_ms; })),
      Median(Each<F>(list, [](const F& f) { return f.upload_rate; })));
}

// Room for the slow and held cases' thousands of sockets and the flood's threads' own, as much
// as the hard limit allows; the servers inherit it. The soft limit now in force.
long RaiseFileLimit(const std::set<std::string>& cases) {
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) != 0) return -1;
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
  getrlimit(RLIMIT_NOFILE, &files);
  const auto limit = static_cast<long>(files.rlim_cur);
  const auto need = [&](const char* name, long files_needed) {
    if (cases.count(name) && limit < files_needed) {
      std::fprintf(stderr,
                   "score_server_load: only %ld open files allowed; the %s case needs %ld\n", limit,
                   name, files_needed);
    }
  };
  need("slow", 4096 + 1024);
  need("held", kHeldConnections + 1024);
  return limit;
}

// --- signups24, signups48: registration floods over many networks ---------------------------

// The flood registers fresh names from 256 /24s (127.12.N.H) or, behind the proxy, 4,096 /48s
// (2001:db8:1000::/48 on), the next network for each attempt, for kSignupWarmUp; then 10 new
// players register from networks of their own, one every 0.5 s, while it goes on.
constexpr double kSignupWarmUp = 45;
constexpr int kSignupPlayers = 10;
constexpr int kSignup24s = 256;
constexpr int kSignup48s = 4096;

struct SignupFigures {
  Arrivals players;
  Tally flood;
  int64_t accounts = -1, unused = -1, bytes = -1;  // the store once the server stopped
  double cpu_s = 0, wall_s = 0;
};

std::string SignupFrom(bool v6, uint64_t n) {
  if (v6) {
    return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x1000 + n % kSignup48s),
                 static_cast<uint16_t>(n / kSignup48s), 0, 0, 0, 1});
  }
  return "127.12." + std::to_string(n % kSignup24s) + "." +
         std::to_string(n / kSignup24s % 250 + 1);
}
std::string SignupPlayerFrom(bool v6, int i) {
  if (v6) return Ipv6({0x2001, 0xdb8, static_cast<uint16_t>(0x500 + i), 1, 0, 0, 0, 0x30});
  return "127." + std::to_string(kNewcomerGroup) + "." + std::to_string(i) + ".30";
}

SignupFigures MeasureSignups(const Side& side, bool v6, const std::string& db) {
  RemoveDatabase(db);
  SignupFigures f;
  {
    Server server(side, db, kTrustingProxy);
    if (server.port() == 0) return f;
    const double cpu_start = server.CpuSeconds();
    const auto start = Clock::now();
    const auto next = std::make_shared<std::atomic<uint64_t>>(0);
    const auto names = std::make_shared<std::atomic<uint64_t>>(0);
    // Every attempt asks for the next network and a name of its own.
    Crowd flood(
        server.port(), kFloodAddresses, [v6, next](int) { return SignupFrom(v6, (*next)++); },
        [names](int) { return t::LoginPath("Signup" + std::to_string((*names)++), "secret"); },
        true);
    SleepSeconds(kSignupWarmUp);
    std::vector<t::Timed> joined(kSignupPlayers);
    std::vector<std::thread> players;
    for (int i = 0; i < kSignupPlayers; ++i) {
      players.emplace_back([&, i] {
        SleepSeconds(0.5 * i);
        joined[static_cast<size_t>(i)] =
            Ask(server.port(), t::LoginPath(NewbieName(i), "secret"), SignupPlayerFrom(v6, i));
      });
    }
    for (std::thread& th : players) th.join();
    f.flood = flood.Stop();
    for (const t::Timed& e : joined) f.players.Add(e, "Welcome!|");
    f.wall_s = Seconds(Clock::now() - start);
    f.cpu_s = server.CpuSeconds() - cpu_start;
    server.Stop();
  }
  sqlite3* handle = nullptr;
  if (sqlite3_open(db.c_str(), &handle) == SQLITE_OK) {
    const std::vector<std::string> count = Row(handle, "SELECT COUNT(*) FROM accounts");
    const std::vector<std::string> unused =
        Row(handle, "SELECT COUNT(*) FROM accounts WHERE passes < 2 AND created IS NOT NULL");
    if (count.size() == 1) f.accounts = std::stoll(count[0]);
    if (unused.size() == 1) f.unused = std::stoll(unused[0]);
  }
  sqlite3_close(handle);
  f.bytes = static_cast<int64_t>(std::filesystem::file_size(db));
  return f;
}

void PrintSignups(const SignupFigures& f) {
  std::printf(
      "new players %s | flood %.0f/s [%s] | store %lld accounts (%lld unused), %.1f MB |"
      " cpu %.1f s over %.1f s\n",
      f.players.Line().c_str(), f.flood.ms.size() / std::max(f.wall_s, 1e-9),
      f.flood.Statuses().c_str(), static_cast<long long>(f.accounts),
      static_cast<long long>(f.unused), static_cast<double>(f.bytes) / 1e6, f.cpu_s, f.wall_s);
}

void SummariseSignups(const std::vector<SignupFigures>& list) {
  int in = 0, all = 0;
  std::vector<double> ms, made, bytes, cpu;
  for (const SignupFigures& f : list) {
    in += f.players.in;
    all += static_cast<int>(f.players.ms.size());
    ms.insert(ms.end(), f.players.ms.begin(), f.players.ms.end());
    made.push_back(static_cast<double>(f.flood.Count(200)));
    bytes.push_back(static_cast<double>(f.bytes) / 1e6);
    cpu.push_back(f.cpu_s);
  }
  std::printf(
      "new players in %d of %d (median %.0f ms, worst %.0f ms); flood accounts made %.0f a"
      " round; store %.1f MB; cpu %.1f s a round\n",
      in, all, Median(ms), Percentile(ms, 100), Median(made), Median(bytes), Median(cpu));
}

// --- cost9: logins at about 0.6 s a hash under a wrong-password flood -------------------------

// At --hash-cost 9, a flood from 256 clients: wrong passwords for the players' names, each client
// from a /24 of its own (127.13.N.1), or registrations of fresh names, each from the next of
// 4,096 /24s (127.48.0.1 to 127.63.255.1), which stand as well as any new player's; after 3 s,
// 10 new players register from /24s of their own, one every 0.3 s: in within the game's 5 s,
// refused at once, or never answered in time.
const std::vector<std::string> kCost9 = {"--hash-cost", "9"};

struct Cost9Figures {
  Arrivals players;
  int unanswered = 0;  // nothing within the game's 5 s
  Tally flood;
  double cpu_s = 0, wall_s = 0;
};

Cost9Figures MeasureCost9(const Side& side, bool signups, const std::string& seed,
                          const std::string& db) {
  CopyDatabase(seed, db);
  Cost9Figures f;
  Server server(side, db, kCost9);
  if (server.port() == 0) return f;
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  const auto next = std::make_shared<std::atomic<uint64_t>>(0);
  Crowd flood(
      server.port(), kFloodAddresses,
      [signups, next](int i) {
        if (!signups) return "127.13." + std::to_string(i) + ".1";
        const uint64_t n = (*next)++;
        return "127." + std::to_string(48 + n / 256 % 16) + "." + std::to_string(n % 256) + ".1";
      },
      [signups, next](int i) {
        if (signups) return t::LoginPath("Crowd" + std::to_string((*next)++), "secret");
        return t::LoginPath(PlayerName(i % kPlayers), "guess" + std::to_string(i));
      },
      true);
  SleepSeconds(3);
  std::vector<t::Timed> joined(kPlayers);
  std::vector<std::thread> players;
  for (int i = 0; i < kPlayers; ++i) {
    players.emplace_back([&, i] {
      SleepSeconds(0.3 * i);
      joined[static_cast<size_t>(i)] =
          Ask(server.port(), t::LoginPath(NewbieName(i), "secret"),
              "127." + std::to_string(kNewcomerGroup) + "." + std::to_string(i) + ".40");
    });
  }
  for (std::thread& th : players) th.join();
  f.flood = flood.Stop();
  for (const t::Timed& e : joined) {
    f.players.Add(e, "Welcome!|");
    if (StatusOf(e) == 0 || e.ms > static_cast<double>(t::kGameExchangeLimit.count())) {
      ++f.unanswered;
    }
  }
  f.wall_s = Seconds(Clock::now() - start);
  f.cpu_s = server.CpuSeconds() - cpu_start;
  return f;
}

void PrintCost9(const Cost9Figures& f) {
  std::printf("new players %s, unanswered in 5 s: %d | flood %.0f/s [%s], unanswered in 5 s: %d"
              " | cpu %.1f s over %.1f s\n",
              f.players.Line().c_str(), f.unanswered,
              f.flood.ms.size() / std::max(f.wall_s, 1e-9), f.flood.Statuses().c_str(),
              f.flood.timeouts, f.cpu_s, f.wall_s);
}

void SummariseCost9(const std::vector<Cost9Figures>& list) {
  int in = 0, all = 0, unanswered = 0, flood_unanswered = 0;
  std::vector<double> cpu, wall;
  for (const Cost9Figures& f : list) {
    in += f.players.in;
    all += static_cast<int>(f.players.ms.size());
    unanswered += f.unanswered;
    flood_unanswered += f.flood.timeouts;
    cpu.push_back(f.cpu_s);
    wall.push_back(f.wall_s);
  }
  std::printf("new players in %d of %d, unanswered within 5 s %d (the flood's: %d); cpu %.1f s"
              " over %.1f s a round\n",
              in, all, unanswered, flood_unanswered, Median(cpu), Median(wall));
}

std::set<std::string> ReadCases(const std::string& list) {
  std::set<std::string> cases;
  std::istringstream in(list);
  for (std::string name; std::getline(in, name, ',');) cases.insert(name);
  return cases;
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, after = KU_SCORE_SERVER_PROGRAM;
  std::string cases_text =
      "tables,hash,workers,flood,rotating,paced,remembered,returning,ipv6,own48,own24,name48,"
      "name24,held,slow,uploads,signups24,signups48,cost9,spread";
  int rounds = 3, records = 2000000, busy = 0;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--before") before = argv[i + 1];
    if (option == "--after") after = argv[i + 1];
    if (option == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
    if (option == "--seconds") seconds = std::atof(argv[i + 1]);
    if (option == "--cases") cases_text = argv[i + 1];
    if (option == "--records") records = std::max(kTables, std::atoi(argv[i + 1]));
    if (option == "--server-cpus") pin_servers = ReadCpus(argv[i + 1], &server_cpus);
    if (option == "--busy") busy = std::max(0, std::atoi(argv[i + 1]));
  }
  if (argc % 2 == 0) {
    std::fprintf(
        stderr,
        "usage: score_server_load [--before PROGRAM] [--after PROGRAM] [--rounds N]"
        " [--seconds S] [--records N]\n"
        "                         [--server-cpus LIST] [--busy N]\n"
        "                         [--cases tables,hash,workers,flood,rotating,paced,"
        "remembered,returning,ipv6,\n"
        "                                  own48,own24,name48,name24,held,slow,uploads,\n"
        "                                  signups24,signups48,cost9,spread]\n");
    return 2;
  }
  const std::set<std::string> cases = ReadCases(cases_text);
  const long file_limit = RaiseFileLimit(cases);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("score_server_load_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string db = (folder / "round.db").string();
  std::vector<Side> sides;
  if (!before.empty()) sides.push_back({"before", before, {}});
  sides.push_back({"after", after, {}});
  {
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    std::printf(
        "score_server_load: %d rounds, %.1f s phases; %u cores, load average %s %s %s; open files"
        " %ld\n",
        rounds, seconds, std::thread::hardware_concurrency(), one.c_str(), five.c_str(),
        fifteen.c_str(), file_limit);
  }
  for (const Side& side : sides) std::printf("  %s: %s\n", side.name.c_str(), side.program.c_str());
  if (pin_servers) {
    std::string list;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &server_cpus)) list += (list.empty() ? "" : ",") + std::to_string(cpu);
    }
    std::printf("  servers on cores %s, beside %d busy loops there\n", list.c_str(), busy);
  } else if (busy > 0) {
    std::printf("  %d busy loops\n", busy);
  }
  const BusyLoops busy_loops(busy);

  if (cases.count("tables")) {
    std::vector<Side> with_lifted = sides;
    with_lifted.push_back({"after, lifted", after, kLifted});
    Rounds<TableFigures>(
        "tables: 8 clients fetching a table; the same during 64 wrong-password clients from one"
        " address; 16 clients logging in from one address",
        with_lifted, rounds, [&](const Side& s) { return MeasureTables(s, seconds, db); },
        PrintTables, SummariseTables);
  }
  if (cases.count("hash")) {
    Rounds<HashFigures>(
        "hash: wrong-password logins through one worker, at the default cost", sides, rounds,
        [&](const Side& s) { return MeasureHash(s, seconds, db); },
        [](const HashFigures& f) {
          std::printf("%d checks: cpu %.1f ms, wall %.1f ms a check\n", f.checks, f.cpu_ms,
                      f.wall_ms);
        },
        [](const std::vector<HashFigures>& list) {
          const double cpu =
              Median(Each<HashFigures>(list, [](const HashFigures& f) { return f.cpu_ms; }));
          std::printf(
              "cpu %.1f ms a hash (%.0f checks a second per core), wall %.1f ms\n", cpu,
              cpu > 0 ? 1000.0 / cpu : 0.0,
              Median(Each<HashFigures>(list, [](const HashFigures& f) { return f.wall_ms; })));
        });
  }
  if (cases.count("workers")) {
    std::printf(
        "\n== workers: wrong-password checks a second by worker count (after, limits lifted,"
        " 32 clients)\n");
    for (const int workers : {1, 2, 4, 8}) {
      std::vector<std::string> args = kLifted;
      args.insert(args.end(), {"--workers", std::to_string(workers)});
      RemoveDatabase(db);
      Server server(sides.back(), db, args);
      Register(server.port(), "Player0", "secret", kPlayer);
      const Load l = Run(server, 32, kPlayer, seconds, [](int i) {
        return t::LoginPath("Player0", "wrong" + std::to_string(i));
      });
      std::printf("  %d workers: %6.1f checks/s [%s], server cpu %.2f s over %.1f s\n", workers,
                  l.tally.Count(403) / l.wall_s, l.tally.Statuses().c_str(), l.cpu_s, l.wall_s);
    }
  }
  // The players' accounts, made once for each side by its own server, for every flood case.
  std::map<std::string, std::string> player_seeds;
  const auto seed_players = [&] {
    if (!player_seeds.empty()) return;
    for (const Side& side : sides) {
      player_seeds[side.name] = (folder / (side.name + "_players.db")).string();
      if (!SeedPlayers(side, player_seeds[side.name])) {
        std::fprintf(stderr, "score_server_load: the players could not be registered on %s\n",
                     side.name.c_str());
      }
    }
  };
  if (cases.count("flood")) {
    seed_players();
    Rounds<FloodFigures>(
        "flood: wrong-password logins from 256 addresses; 10 players from 10 other addresses log in"
        " once each (one every 0.3 s) and upload once",
        sides, rounds, [&](const Side& s) { return MeasureFlood(s, player_seeds[s.name], db); },
        PrintFlood, SummariseFlood);
  }
  if (cases.count("rotating")) {
    seed_players();
    Rounds<FloodFigures>(
        "rotating: wrong-password logins from 256 clients rotating over 4,096 addresses (16"
        " networks of 256); 10 players from another network log in once each (one every 0.3 s)",
        sides, rounds, [&](const Side& s) { return MeasureRotating(s, player_seeds[s.name], db); },
        PrintFlood, SummariseFlood);
  }
  if (cases.count("paced")) {
    seed_players();
    std::map<std::string, std::string> seeds;
    for (const Side& side : sides) {
      seeds[side.name] = (folder / (side.name + "_paced.db")).string();
      if (!AddPacedAccounts(player_seeds[side.name], seeds[side.name])) {
        std::fprintf(stderr, "score_server_load: the paced accounts could not be made for %s\n",
                     side.name.c_str());
      }
    }
    Rounds<FloodFigures>(
        "paced: right-password logins from 256 addresses (16 networks of 16), each one every 1.25 s"
        " for 6,000 accounts of their own; 10 players from another network log in once each",
        sides, rounds, [&](const Side& s) { return MeasurePaced(s, seeds[s.name], db); },
        PrintFlood, SummariseFlood);
  }
  if (cases.count("remembered")) {
    seed_players();
    Rounds<FloodFigures>(
        "remembered: 10 players log in before the rotating flood, then during it log in again and"
        " upload once each (one every 0.3 s); their records read from the database",
        sides, rounds,
        [&](const Side& s) { return MeasureRemembered(s, player_seeds[s.name], db); }, PrintFlood,
        SummariseFlood);
  }
  if (cases.count("returning")) {
    Rounds<FloodFigures>(
        "returning: 10 players register and log in from /24s of their own; the server restarts;"
        " wrong-password logins for their names from 256 clients over 4,096 other /24s (one"
        " address each); the players log in once each (one every 0.3 s) from another address of"
        " their /24",
        sides, rounds,
        [&](const Side& s) { return MeasureReturning(s, folder / "returning", seconds); },
        PrintFlood, SummariseFlood);
  }
  if (cases.count("ipv6")) {
    // One attempt every 0.3 s at the default 3 s phases, as the players come: 12 s.
    const double signup_s = seconds * 4;
    std::map<std::string, std::filesystem::path> seeds;
    for (const Side& side : sides) {
      seeds[side.name] = folder / (side.name + "_newcomers");
      std::filesystem::create_directories(seeds[side.name]);
      if (!SeedPlayers(side, (seeds[side.name] / "scores.db").string(), kNewPlayersV6, NewcomerHome,
                       kTrustingProxy)) {
        std::fprintf(stderr, "score_server_load: the new players could not be registered on %s\n",
                     side.name.c_str());
      }
    }
    char title[512];
    std::snprintf(
        title, sizeof title,
        "ipv6: behind the trusted proxy, wrong-password logins from 256 clients over one address in"
        " each of 4,096 /64s of 2001:db8:a::/48; 5 players, accounts made from other /48s, log in"
        " once each (one every 0.3 s) from /48s of their own; then one /64 tries to register %d"
        " accounts, one address each, over %.0f s",
        kSignups, signup_s);
    Rounds<Ipv6Figures>(
        title, sides, rounds,
        [&](const Side& s) {
          return MeasureIpv6(s, seeds[s.name], folder / "ipv6", seconds, signup_s);
        },
        PrintIpv6, SummariseIpv6);
  }
  for (const KnownFlood& flood : kKnownFloods) {
    if (!cases.count(flood.name)) continue;
    std::printf("\n== %s: seeding\n", flood.name);
    std::map<std::string, std::filesystem::path> seeds;
    for (const Side& side : sides) {
      seeds[side.name] = folder / (side.name + "_" + flood.name);
      if (!SeedKnownFlood(side, flood, seeds[side.name])) {
        std::fprintf(stderr, "score_server_load: the %s case could not be seeded on %s\n",
                     flood.name, side.name.c_str());
      }
    }
    char title[512];
    std::snprintf(title, sizeof title,
                  "%s; after a restart 10 returning players (from %s of their own) and 10 new ones"
                  " log in alternately, one every 0.3 s, during %.0f s of it at %d clients",
                  flood.title, flood.homes == &kHomesV6 ? "/48s" : "/24s", kKnownFloodSeconds,
                  kFloodAddresses);
    Rounds<KnownFigures>(
        title, sides, rounds,
        [&](const Side& s) { return MeasureKnownFlood(s, flood, seeds[s.name], folder / "known"); },
        PrintKnownFlood, SummariseKnownFlood);
  }
  for (const bool v6 : {false, true}) {
    if (!cases.count(v6 ? "signups48" : "signups24")) continue;
    std::vector<Side> with_bound = sides;
    with_bound.push_back({"after, bound 2000", after, {"--unused-accounts", "2000"}});
    char title[512];
    std::snprintf(title, sizeof title,
                  "%s: registrations of fresh names from 256 clients over %s, the next network"
                  " each time, for %.0f s; then 10 new players register from networks of their"
                  " own, one every 0.5 s",
                  v6 ? "signups48" : "signups24",
                  v6 ? "4,096 IPv6 /48s behind the proxy" : "256 IPv4 /24s", kSignupWarmUp);
    Rounds<SignupFigures>(
        title, with_bound, rounds, [&](const Side& s) { return MeasureSignups(s, v6, db); },
        PrintSignups, SummariseSignups);
  }
  if (cases.count("cost9")) {
    std::map<std::string, std::string> seeds;
    for (const Side& side : sides) {
      seeds[side.name] = (folder / (side.name + "_cost9.db")).string();
      if (!SeedPlayers(side, seeds[side.name], kSeededPlayers, {}, kCost9)) {
        std::fprintf(stderr, "score_server_load: the players could not be registered on %s\n",
                     side.name.c_str());
      }
    }
    for (const bool signups : {false, true}) {
      Rounds<Cost9Figures>(
          signups ? "cost9: at --hash-cost 9, registrations of fresh names from 256 clients, each"
                    " from the next of 4,096 /24s; 10 new players register from /24s of their"
                    " own, one every 0.3 s"
                  : "cost9: at --hash-cost 9, wrong-password logins for the players' names from"
                    " 256 clients, each from a /24 of its own; 10 new players register from /24s"
                    " of their own, one every 0.3 s",
          sides, rounds,
          [&](const Side& s) { return MeasureCost9(s, signups, seeds[s.name], db); },
          PrintCost9, SummariseCost9);
    }
  }
  if (cases.count("held")) {
    char title[512];
    std::snprintf(title, sizeof title,
                  "held: %d connections opened over %.0f s from 2001:db8:bad::/48 behind the"
                  " trusted proxy, each a wrong password for the /48's own account, none read;"
                  " %d new players from /48s of their own at +0, +5, +10, +15 and +20 s",
                  kHeldConnections, kBurstSeconds, kProbers);
    Rounds<HeldFigures>(
        title, sides, rounds, [&](const Side& s) { return MeasureHeld(s, db); }, PrintHeld,
        SummariseHeld);
  }
  if (cases.count("slow")) {
    Rounds<SlowFigures>(
        "slow: 4,096 connections from 256 addresses dripping a byte every 0.5 s; table fetches"
        " from fresh addresses, four at a time",
        sides, rounds, [&](const Side& s) { return MeasureSlow(s, seconds + 5, db); }, PrintSlow,
        SummariseSlow);
  }
  if (cases.count("uploads")) {
    std::printf("\n== uploads: seeding %d records\n", records);
    std::map<std::string, std::string> seeds;
    const std::string made = (folder / "records.db").string();
    if (!MakeRecords(sides.front(), made, records)) {
      std::fprintf(stderr, "score_server_load: the records could not be written\n");
    }
    for (const Side& side : sides) {
      seeds[side.name] = (folder / (side.name + "_records.db")).string();
      if (!OpenRecords(side, made, seeds[side.name])) {
        std::fprintf(stderr, "score_server_load: %s could not open the records\n",
                     side.name.c_str());
      }
    }
    RemoveDatabase(made);
    Rounds<UploadFigures>(
        "uploads: 8 clients fetching a table of a large database, alone and while 4 clients upload",
        sides, rounds, [&](const Side& s) { return MeasureUploads(s, seeds[s.name], db, seconds); },
        PrintUploads, SummariseUploads);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
