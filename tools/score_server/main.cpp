// score_server [--address ADDR] [--port PORT] [--db FILE] [--motd FILE] [--hash-cost N]: the
// online score server of the game. It keeps accounts and each player's best records in an SQLite
// file, listens on 127.0.0.1 unless told otherwise, prints one line
// "score_server: listening on ADDR:PORT" once it listens, and serves until SIGTERM or SIGINT,
// then closes the database and exits 0.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "listener.h"
#include "score_server.h"
#include "serve_loop.h"

namespace {

constexpr char kDefaultAddress[] = "127.0.0.1";
constexpr int kDefaultPort = 8080;
constexpr char kDefaultDb[] = "score_server.db";
constexpr size_t kMaxMotdBytes = 4096;

std::atomic<bool> stop_requested{false};

void RequestStop(int) { stop_requested = true; }

struct Options {
  std::string address = kDefaultAddress;
  int port = kDefaultPort;
  std::string db = kDefaultDb;
  std::string motd_file;
  int hash_cost = ku_score_server::kDefaultHashCost;
};

void PrintUsage(FILE* to) {
  std::fprintf(to,
               "usage: score_server [--address ADDR] [--port PORT] [--db FILE] [--motd FILE]"
               " [--hash-cost N]\n"
               "  --address ADDR  IPv4 address to listen on (default %s)\n"
               "  --port PORT     TCP port, 0 for a free one (default %d)\n"
               "  --db FILE       SQLite database of accounts and scores (default %s)\n"
               "  --motd FILE     message of the day shown after a login\n"
               "  --hash-cost N   work factor of new password hashes, 1 to %d (default: libcrypt's)\n",
               kDefaultAddress, kDefaultPort, kDefaultDb, ku_score_server::kMaxHashCost);
}

// Plain decimal digits within [low, high].
bool ReadNumber(const std::string& text, int low, int high, int* value) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *value = std::stoi(text);
  return *value >= low && *value <= high;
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

// The message of the day from a file, CR bytes dropped and trailing line ends trimmed; false
// with *error set when it cannot be used.
bool ReadMotd(const std::string& path, std::string* motd, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string lines = text.str();
  std::erase(lines, '\r');
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  if (lines.size() > kMaxMotdBytes) {
    *error = path + " is longer than " + std::to_string(kMaxMotdBytes) + " bytes";
    return false;
  }
  // The game reads the message as one "|"-separated field of the login answer.
  if (lines.find('|') != std::string::npos) {
    *error = path + " holds a '|', which would cut the message short";
    return false;
  }
  *motd = lines;
  return true;
}

void CatchStopSignals() {
  struct sigaction action{};
  action.sa_handler = RequestStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  const int bad = ReadOptions(argc, argv, &options);
  if (bad != 0) return bad < 0 ? 0 : bad;
  CatchStopSignals();

  ku_score_server::ScoreServer server;
  server.SetHashCost(options.hash_cost);
  std::string error;
  if (!options.motd_file.empty()) {
    std::string motd;
    if (!ReadMotd(options.motd_file, &motd, &error)) {
      std::fprintf(stderr, "score_server: %s\n", error.c_str());
      return 1;
    }
    server.SetMessageOfTheDay(motd);
  }
  if (!server.Open(options.db, &error)) {
    std::fprintf(stderr, "score_server: cannot open %s: %s\n", options.db.c_str(), error.c_str());
    return 1;
  }
  ku_score_server::Listener listener;
  if (!listener.Listen(options.address, options.port, &error)) {
    std::fprintf(stderr, "score_server: %s\n", error.c_str());
    return 1;
  }
  std::printf("score_server: listening on %s:%d\n", options.address.c_str(), listener.port());
  std::fflush(stdout);

  ku_score_server::Serve(
      listener, [&server](const std::string& head) { return server.Answer(head); },
      stop_requested);
  listener.Close();
  server.Close();
  return 0;
}
