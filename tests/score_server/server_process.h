// The score_server program as a process of its own, for the program test and the load bench:
// started with the caller's arguments, its port read from the one line it prints, its log kept
// on a pipe (or sent to a file, where a long run would fill any pipe), its stop awaited with the
// exit code, and its CPU time over all threads read from /proc, as wall time alone misleads on a
// shared machine.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ku_score_server::test {

class ServerProcess {
 public:
  // Signals the program starts with ignored, as nohup ignores SIGHUP.
  struct Ignoring {
    std::vector<int> signals;
  };
#ifdef KU_SCORE_SERVER_PROGRAM
  // The program built beside the test or bench.
  explicit ServerProcess(std::vector<std::string> args, const Ignoring& ignoring = {})
      : ServerProcess(KU_SCORE_SERVER_PROGRAM, std::move(args), "", ignoring) {}
#endif
  // program with args; its standard error goes to errors_to when that is given, else to a pipe
  // that AwaitError and ReadErrors read.
  ServerProcess(const std::string& program, std::vector<std::string> args,
                const std::string& errors_to = "", const Ignoring& ignoring = {}) {
    // Everything the child needs is made before the fork: a bench forks while its client threads
    // run, and after fork only async-signal-safe calls are sound.
    std::string path = program;
    std::vector<char*> argv;
    argv.push_back(path.data());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Close-on-exec, so another server started meanwhile does not hold these pipes open.
    int out[2], err[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) return;
    if (errors_to.empty() && pipe2(err, O_CLOEXEC) != 0) return;
    const int file = errors_to.empty()
                         ? -1
                         : open(errors_to.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // Ended with the test or bench that started it, however that ends.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(126);
      // An ignored disposition outlives exec; a caught one would not. The stop signals start
      // as the test names them, not as the runner left them: a shell's background job starts
      // with SIGINT ignored, and the program keeps a stop signal ignored that it started with.
      for (const int signal : {SIGTERM, SIGINT, SIGHUP}) std::signal(signal, SIG_DFL);
      for (const int signal : ignoring.signals) std::signal(signal, SIG_IGN);
      dup2(out[1], STDOUT_FILENO);
      dup2(errors_to.empty() ? err[1] : file, STDERR_FILENO);
      execv(path.c_str(), argv.data());
      _exit(127);
    }
    if (file >= 0) close(file);
    close(out[1]);
    out_ = out[0];
    if (errors_to.empty()) {
      close(err[1]);
      err_ = err[0];
      // The log is read only at the end: it must not fill its pipe and stall the server meanwhile.
      fcntl(err_, F_SETPIPE_SZ, 1 << 20);
    }
  }
  ~ServerProcess() {
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
  }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // What the program prints until it closes its output or wait passes; stops after the first
  // line when first_line_only.
  std::string ReadOutput(bool first_line_only,
                         std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    return ReadPipe(out_, first_line_only, wait);
  }
  // What it wrote to its standard error, read once it has ended.
  std::string ReadErrors() { return errors_ + ReadPipe(err_, false, std::chrono::seconds(10)); }
  // The port of the listening line, or 0 when the first line is not exactly that line. A server
  // that loads a large database first may need a longer wait.
  int ListeningPort(const std::string& address = "127.0.0.1",
                    std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    const std::string line = ReadOutput(true, wait);
    const std::string prefix = "score_server: listening on " + address + ":";
    if (line.size() < prefix.size() + 2 || line.compare(0, prefix.size(), prefix) != 0 || line.back() != '\n') {
      return 0;
    }
    const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - 1);
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
  }
  // The exit code after the signal (or on its own when signal is 0), -1 when it does not end
  // within wait or ends by a signal.
  int Stop(int signal, std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    if (signal != 0) Signal(signal);
    const int status = WaitStatus(wait);
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void Signal(int signal) { kill(pid_, signal); }
  pid_t pid() const { return pid_; }
  // The wait status once it has ended, -1 when it does not end within wait.
  int WaitStatus(std::chrono::milliseconds wait = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + wait;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        waited_ = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }
  // Reads its standard error until a line holds part (at most wait); whether one did. What is
  // read is kept for ReadErrors.
  bool AwaitError(const std::string& part,
                  std::chrono::milliseconds wait = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (err_ >= 0 && errors_.find(part) == std::string::npos &&
           std::chrono::steady_clock::now() < end) {
      pollfd p{err_, POLLIN, 0};
      if (poll(&p, 1, 100) <= 0) continue;
      char c;
      if (read(err_, &c, 1) != 1) break;
      errors_ += c;
    }
    return errors_.find(part) != std::string::npos;
  }
  // User and system CPU seconds of all its threads so far.
  double CpuSeconds() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t paren = stat.rfind(')');
    if (paren == std::string::npos) return 0;
    // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
    std::istringstream fields(stat.substr(paren + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
      if (i == 14 || i == 15) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }

 private:
  static std::string ReadPipe(int fd, bool first_line_only, std::chrono::milliseconds wait) {
    std::string text;
    if (fd < 0) return text;
    const auto end = std::chrono::steady_clock::now() + wait;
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
  std::string errors_;
};

}  // namespace ku_score_server::test
