// The score_server program started as a child process for the tests, with its standard output
// and its standard error each on a pipe, and ended with a signal.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace ku_score_server::test {

// The program running with its standard output and its standard error each on a pipe.
class ServerProcess {
 public:
  explicit ServerProcess(std::vector<std::string> args) {
    int out[2], err[2];
    if (pipe(out) != 0) return;
    if (pipe(err) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      close(err[0]);
      close(err[1]);
      std::vector<char*> argv;
      std::string program = KU_SCORE_SERVER_PROGRAM;
      argv.push_back(program.data());
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // The log is read only at the end: it must not fill its pipe and stall the server meanwhile.
    fcntl(err_, F_SETPIPE_SZ, 1 << 20);
  }
  ~ServerProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }

  // What the program prints until it closes its output or 10 s pass; stops after the first line
  // when first_line_only.
  std::string ReadOutput(bool first_line_only) { return ReadPipe(out_, first_line_only); }
  // What it wrote to its standard error, read once it has ended.
  std::string ReadErrors() { return ReadPipe(err_, false); }
  // The port of the listening line, or 0 when the first line is not exactly that line.
  int ListeningPort(const std::string& address = "127.0.0.1") {
    const std::string line = ReadOutput(true);
    std::smatch m;
    const std::regex expected("score_server: listening on " + address + ":([0-9]+)\n");
    return std::regex_match(line, m, expected) ? std::stoi(m[1]) : 0;
  }
  // The exit code after the signal (or on its own when signal is 0), -1 when it does not end
  // within 10 s or ends by a signal.
  int Stop(int signal) {
    if (signal != 0) kill(pid_, signal);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

 private:
  static std::string ReadPipe(int fd, bool first_line_only) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
      if (first_line_only && text.find('\n') != std::string::npos) break;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(fd, &c, 1) != 1) break;
      text += c;
    }
    return text;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  bool waited_ = false;
};

}  // namespace ku_score_server::test
