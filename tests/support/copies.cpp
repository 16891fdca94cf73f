// Forked copies that start their second step together, through two pipes: one each copy writes to
// once it is ready, one whose closing by the parent lets them all go at once.
#include "support/copies.h"
#include "support/privileges.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <vector>

namespace cv::test {

namespace {

[[noreturn]] void RunCopy(int k, int ready_fd, int go_fd, const std::function<void(int)>& prepare,
                          const std::function<void(int)>& act) {
  int code = 0;
  try {
    prepare(k);
    const char byte = 'r';
    if (write(ready_fd, &byte, 1) != 1) _exit(3);
    char ignored;
    // The parent closes its end once all are ready: the read then returns 0 in every copy.
    while (read(go_fd, &ignored, 1) > 0) {
    }
    act(k);
  } catch (const std::exception&) {
    code = 2;
  } catch (...) {
    code = 2;
  }
  // Without running the test program's exit handlers or flushing its buffered output twice.
  _exit(code);
}

}  // namespace

std::string RunCopiesTogether(int copies, const std::function<void(int)>& prepare,
                              const std::function<void(int)>& act) {
  int ready[2];
  int go[2];
  if (pipe(ready) != 0) return "no pipe";
  if (pipe(go) != 0) {
    close(ready[0]);
    close(ready[1]);
    return "no pipe";
  }
  std::vector<pid_t> pids;
  std::string problem;
  const pid_t parent = getpid();
  for (int k = 0; k < copies; ++k) {
    const pid_t pid = fork();
    if (pid == 0) {
      EndWithParent(parent);
      close(ready[0]);
      close(go[1]);
      RunCopy(k, ready[1], go[0], prepare, act);
    }
    if (pid < 0) {
      problem = "fork failed for copy " + std::to_string(k);
      break;
    }
    pids.push_back(pid);
  }
  close(ready[1]);
  close(go[0]);

  int ready_count = 0;
  while (problem.empty() && ready_count < static_cast<int>(pids.size())) {
    pollfd p{ready[0], POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      problem = std::to_string(ready_count) + " of " + std::to_string(pids.size()) +
                " copies prepared within a minute";
      break;
    }
    char byte;
    if (read(ready[0], &byte, 1) != 1) {
      problem = "a copy ended before it had prepared";
      break;
    }
    ++ready_count;
  }
  if (!problem.empty()) {
    for (const pid_t pid : pids) kill(pid, SIGKILL);
  }
  close(go[1]);
  close(ready[0]);

  for (size_t k = 0; k < pids.size(); ++k) {
    int status = 0;
    if (waitpid(pids[k], &status, 0) != pids[k]) continue;
    const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ok && problem.empty()) {
      problem = "copy " + std::to_string(k) + " ended with " +
                (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                   : "signal " + std::to_string(WTERMSIG(status)));
    }
  }
  return problem;
}

}  // namespace cv::test
