// How much the score server's log grows under a flood of refused uploads from many addresses:
// two builds of the server (--before PROGRAM, --after PROGRAM) as processes of their own, in
// interleaved rounds (before, after, before, ...). In each round clients send uploads whose record
// every build refuses (a name over 64 characters) for --seconds, cycling over --addresses loopback
// addresses (127.9.x.y), one request a connection, as the game sends them. Each round gives the
// requests answered, the bytes and lines of the server's standard error, and the server's CPU
// time (user + system, all threads, from /proc) beside the wall time, as the machine is shared.
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../tests/score_server/game_requests.h"
#include "../tests/score_server/loopback_client.h"
#include "../tests/score_server/server_process.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace t = ku_score_server::test;

constexpr int kAddressGroup = 9;
constexpr int kClients = 16;

struct Round {
  long answered = 0;
  long refused_as_expected = 0;
  uintmax_t log_bytes = 0;
  long log_lines = 0;
  long refusal_lines = 0;
  double cpu_s = 0;
  double wall_s = 0;
};

Round Flood(const std::string& program, int addresses, double seconds, const std::string& folder) {
  Round r;
  const std::string db = folder + "/flood.db", log = folder + "/flood.log";
  std::filesystem::remove(db);
  std::filesystem::remove(log);
  t::ServerProcess server(program, {"--port", "0", "--db", db, "--hash-cost", "1"}, log);
  const int port = server.ListeningPort();
  if (port == 0) {
    std::fprintf(stderr, "score_server_log_flood: %s did not start\n", program.c_str());
    return r;
  }
  const std::string path =
      t::UploadPath("Kestrel", "secret", t::LocalRecord(10, std::string(65, 'K')));
  const double cpu_before = server.CpuSeconds();
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  std::atomic<long> answered{0}, refused{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      // Each client its own share of the addresses, round and round until the time is up.
      for (int i = c; Clock::now() < end; i = (i + kClients) % addresses) {
        const t::Timed e = t::TimedExchange(port, path, t::LoopbackAddress(kAddressGroup, i));
        if (t::StatusOf(e.e.reply) == 0) continue;
        ++answered;
        if (t::StatusOf(e.e.reply) == 400) ++refused;
      }
    });
  }
  for (std::thread& c : clients) c.join();
  r.wall_s = std::chrono::duration<double>(Clock::now() - start).count();
  r.cpu_s = server.CpuSeconds() - cpu_before;
  server.Stop(SIGTERM);
  r.answered = answered;
  r.refused_as_expected = refused;
  r.log_bytes = std::filesystem::file_size(log);
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    ++r.log_lines;
    if (line.find("refused upload from ") != std::string::npos) ++r.refusal_lines;
  }
  return r;
}

void Print(const char* side, const Round& r) {
  std::printf(
      "%-6s answered %7ld (400: %7ld) in %5.2f s, server cpu %5.2f s | log %9ju bytes, %6ld lines"
      " (%6ld refused-upload lines)\n",
      side, r.answered, r.refused_as_expected, r.wall_s, r.cpu_s, r.log_bytes, r.log_lines,
      r.refusal_lines);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::string before, after;
  int addresses = 16384, rounds = 3;
  double seconds = 10;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i], value = argv[i + 1];
    if (option == "--before") before = value;
    if (option == "--after") after = value;
    if (option == "--addresses") addresses = std::clamp(std::atoi(value.c_str()), 1, 64000);
    if (option == "--rounds") rounds = std::max(1, std::atoi(value.c_str()));
    if (option == "--seconds") seconds = std::max(1.0, std::atof(value.c_str()));
  }
  if (before.empty() || after.empty()) {
    std::fprintf(stderr,
                 "usage: score_server_log_flood --before PROGRAM --after PROGRAM"
                 " [--addresses N] [--seconds S] [--rounds N]\n");
    return 2;
  }
  const std::string folder = std::filesystem::temp_directory_path() / "score_server_log_flood";
  std::filesystem::create_directories(folder);
  std::printf("%d addresses, %.0f s a round, %d clients\n", addresses, seconds, kClients);
  for (int round = 0; round < rounds; ++round) {
    Print("before", Flood(before, addresses, seconds, folder));
    Print("after", Flood(after, addresses, seconds, folder));
  }
  std::filesystem::remove_all(folder);
  return 0;
}
