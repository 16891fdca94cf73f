// The score server under load, in interleaved rounds of two builds: the server as it was
// (--before PROGRAM) and this build's. Each round starts each server afresh on a new database and
// measures, at the default hashing cost:
//   tables: table fetches a second and their p99, 8 clients fetching one after another;
//   flood:  the same while 64 clients send wrong-password logins as fast as they are answered;
//   logins: right-password logins answered "Password Correct" a second, 16 clients.
// This build runs with its default limits and, in a second pass, with the per-address limits
// lifted (so every login of the flood reaches the hashing workers). Then this build alone gives
// logins a second by worker count. Every figure has the server's CPU time beside it (user +
// system, all threads, from /proc), as the machine is shared.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game_requests.h"
#include "loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace t = ku_score_server::test;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A server process with a fresh database, its port read from its listening line.
class Server {
 public:
  Server(const std::string& program, std::vector<std::string> args, const std::string& db) {
    std::filesystem::remove(db);
    args.insert(args.begin(), {"--port", "0", "--db", db});
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      // The log of refusals is not part of the measure.
      freopen("/dev/null", "w", stderr);
      std::vector<char*> argv;
      std::string p = program;
      argv.push_back(p.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(p.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    std::smatch m;
    if (std::regex_search(line, m, std::regex(":([0-9]+)$"))) port_ = std::stoi(m[1]);
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return port_; }
  // User and system CPU seconds of every thread so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

// One exchange as the game makes it, from address from: its status (0 when none came) and
// how long it took.
struct Exchange {
  int status = 0;
  double ms = 0;
};
Exchange Ask(int port, const std::string& path, const std::string& from) {
  const auto start = Clock::now();
  Exchange e;
  const int fd = t::ConnectTo("127.0.0.1", port, from);
  if (fd >= 0) {
    const std::string request = t::GameRequest(path);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    send(fd, "\r\n", 2, MSG_NOSIGNAL);
    e.status = t::StatusOf(t::ReadToClose(fd).reply);
  }
  e.ms = Seconds(Clock::now() - start) * 1000.0;
  return e;
}

struct Load {
  double rate = 0;      // exchanges a second
  double ok_rate = 0;   // of them answered 200
  double p99_ms = 0;
  double cpu_s = 0;     // the server's CPU over the phase (the flood's covers the fetches during it)
  std::map<int, int> statuses;
};

// clients threads each repeating path from from for seconds. Polite threads run at the lowest
// CPU priority: the flood's clients would run on other machines, and here their own CPU must not
// be what delays the clients being measured.
Load Run(const Server& server, int clients, const std::string& from, double seconds,
         const std::function<std::string(int)>& path, bool polite = false) {
  std::atomic<bool> stop{false};
  std::vector<std::vector<Exchange>> done(static_cast<size_t>(clients));
  const double cpu_start = server.CpuSeconds();
  const auto start = Clock::now();
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i) {
    threads.emplace_back([&, i] {
      if (polite) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
      while (!stop) done[static_cast<size_t>(i)].push_back(Ask(server.port(), path(i), from));
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (std::thread& th : threads) th.join();
  const double elapsed = Seconds(Clock::now() - start);
  Load load;
  load.cpu_s = server.CpuSeconds() - cpu_start;
  std::vector<double> ms;
  for (const auto& list : done) {
    for (const Exchange& e : list) {
      ms.push_back(e.ms);
      ++load.statuses[e.status];
    }
  }
  std::sort(ms.begin(), ms.end());
  load.rate = static_cast<double>(ms.size()) / elapsed;
  load.ok_rate = static_cast<double>(load.statuses[200]) / elapsed;
  if (!ms.empty()) load.p99_ms = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
  return load;
}

struct Figures {
  Load tables, flood_tables, flood_logins, logins;
};

const std::string kFlooder = "127.0.0.1", kReader = "127.0.0.2", kPlayer = "127.0.0.3";

// The three phases on one fresh server. A few players are registered first, so the table has
// records and the logins and the flood name real accounts.
Figures Measure(const std::string& program, const std::vector<std::string>& args, double seconds,
                const std::string& db) {
  Server server(program, args, db);
  Figures f;
  if (server.port() == 0) {
    std::fprintf(stderr, "score_server_load: %s did not start\n", program.c_str());
    return f;
  }
  for (int i = 0; i < 5; ++i) {
    const std::string name = "Player" + std::to_string(i);
    Ask(server.port(), t::LoginPath(name, "secret"), "127.0.0." + std::to_string(10 + i));
    Ask(server.port(), t::UploadPath(name, "secret", t::LocalRecord(100 * (i + 1), name)),
        "127.0.0." + std::to_string(10 + i));
  }
  const std::string table = t::TablePath("0");
  const auto fetch = [&](int) { return table; };
  f.tables = Run(server, 8, kReader, seconds, fetch);
  {
    Load flood;
    std::thread flooder([&] {
      flood = Run(server, 64, kFlooder, seconds + 0.5, [](int i) {
        return t::LoginPath("Player0", "guess" + std::to_string(i));
      }, true);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    f.flood_tables = Run(server, 8, kReader, seconds, fetch);
    flooder.join();
    f.flood_logins = flood;
  }
  // Let the backlog of the flood drain before logins are timed.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  f.logins = Run(server, 16, kPlayer, seconds,
                 [](int i) { return t::LoginPath("Player" + std::to_string(i % 5), "secret"); });
  return f;
}

std::string Statuses(const Load& l) {
  std::string text;
  for (const auto& [status, count] : l.statuses) {
    text += (text.empty() ? "" : " ") + std::to_string(status) + ":" + std::to_string(count);
  }
  return text;
}

void Print(const char* who, int round, const Figures& f) {
  std::printf(
      "round %d %-15s tables %7.0f/s p99 %7.1f ms cpu %5.2f s | flood: tables %7.1f/s p99 %7.1f ms,"
      " logins %6.1f/s [%s] cpu %5.2f s | logins %6.1f/s [%s] cpu %5.2f s\n",
      round, who, f.tables.rate, f.tables.p99_ms, f.tables.cpu_s, f.flood_tables.rate,
      f.flood_tables.p99_ms, f.flood_logins.rate, Statuses(f.flood_logins).c_str(),
      f.flood_logins.cpu_s, f.logins.ok_rate, Statuses(f.logins).c_str(),
      f.logins.cpu_s);
  std::fflush(stdout);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, after = KU_SCORE_SERVER_PROGRAM;
  int rounds = 3;
  double seconds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--before") before = argv[i + 1];
    if (option == "--after") after = argv[i + 1];
    if (option == "--rounds") rounds = std::atoi(argv[i + 1]);
    if (option == "--seconds") seconds = std::atof(argv[i + 1]);
  }
  const std::string db =
      (std::filesystem::temp_directory_path() / ("score_server_load_" + std::to_string(getpid()) + ".db")).string();
  const std::vector<std::string> lifted = {"--address-connections", "0", "--logins", "0",
                                           "--name-failures", "0"};
  std::map<std::string, std::vector<Figures>> all;
  for (int round = 1; round <= rounds; ++round) {
    if (!before.empty()) {
      all["before"].push_back(Measure(before, {}, seconds, db));
      Print("before", round, all["before"].back());
    }
    all["after"].push_back(Measure(after, {}, seconds, db));
    Print("after", round, all["after"].back());
    all["after, lifted"].push_back(Measure(after, lifted, seconds, db));
    Print("after, lifted", round, all["after, lifted"].back());
  }
  std::printf("\nmedians over %d rounds:\n", rounds);
  for (const auto& [who, list] : all) {
    std::vector<double> tables, p99, flood_tables, flood_p99, logins;
    for (const Figures& f : list) {
      tables.push_back(f.tables.rate);
      p99.push_back(f.tables.p99_ms);
      flood_tables.push_back(f.flood_tables.rate);
      flood_p99.push_back(f.flood_tables.p99_ms);
      logins.push_back(f.logins.ok_rate);
    }
    std::printf("  %-15s tables %7.0f/s p99 %6.1f ms | during the flood %7.1f/s p99 %7.1f ms |"
                " logins %6.1f/s\n",
                who.c_str(), Median(tables), Median(p99), Median(flood_tables), Median(flood_p99),
                Median(logins));
  }
  std::printf("\nlogins a second by worker count (this build, limits lifted):\n");
  for (const int workers : {1, 2, 4, 8}) {
    std::vector<std::string> args = lifted;
    args.insert(args.end(), {"--workers", std::to_string(workers)});
    Server server(after, args, db);
    Ask(server.port(), t::LoginPath("Player0", "secret"), kPlayer);
    const Load l = Run(server, 32, kPlayer, seconds,
                       [](int) { return t::LoginPath("Player0", "secret"); });
    std::printf("  %d workers: %6.1f logins/s [%s], server cpu %.2f s over %.1f s\n", workers,
                l.ok_rate, Statuses(l).c_str(), l.cpu_s, seconds);
  }
  std::filesystem::remove(db);
  return 0;
}
