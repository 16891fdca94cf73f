// Runs a command so that nothing it starts outlives it: ku_contained COMMAND [ARGUMENT ...].
//
// ctest ends a test at its time limit with SIGKILL of the process it started and of nothing else,
// and Ctrl+C of a whole run reaches only the processes still in the terminal's group: a script's
// own clean-up runs in neither case, and its X server, window manager, sound server, game and
// score server live on beside every later test. So the process ctest starts (the launcher) only
// forks a watcher and waits for it. The watcher is a child subreaper (every orphan of the command
// comes to it, however many times it forked or whatever session it made) with a parent-death
// signal (the launcher's SIGKILL reaches it), and it runs the command. When the command ends, the
// launcher dies, or SIGINT, SIGTERM, SIGHUP or SIGQUIT arrives, the watcher asks every process
// still below it to end (SIGTERM), waits KU_CONTAIN_GRACE seconds at most (5 by default) for them,
// kills the rest and reaps them all. The launcher exits as the command did (77, a skip, stays 77;
// a command ended by a signal gives 128 and its number).
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static volatile pid_t g_watcher = 0;

static void forward(int sig) {
  if (g_watcher > 0) kill(g_watcher, sig);
}

static int exit_code(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct proc {
  pid_t pid;
  pid_t parent;
  int alive;  // neither a zombie nor dead
};

// From /proc/PID/stat: 0 where the process is gone or cannot be read.
static int read_proc(pid_t pid, struct proc* out) {
  char path[64];
  char text[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* file = fopen(path, "re");
  if (!file) return 0;
  const size_t n = fread(text, 1, sizeof text - 1, file);
  fclose(file);
  text[n] = '\0';
  // The command's name, in parentheses, may hold spaces and parentheses itself.
  const char* end = strrchr(text, ')');
  char state = 0;
  int parent = 0;
  if (!end || sscanf(end + 1, " %c %d", &state, &parent) != 2) return 0;
  out->pid = pid;
  out->parent = (pid_t)parent;
  out->alive = state != 'Z' && state != 'X' && state != 'x';
  return 1;
}

static int by_pid(const void* a, const void* b) {
  const pid_t x = ((const struct proc*)a)->pid;
  const pid_t y = ((const struct proc*)b)->pid;
  return (x > y) - (x < y);
}

// Sends the signal to every living process below this one (its children, theirs, and so on down);
// the count of those it found.
static int signal_descendants(int sig) {
  enum { kMax = 1 << 16 };
  static struct proc procs[kMax];
  int count = 0;
  DIR* dir = opendir("/proc");
  if (!dir) return 0;
  const struct dirent* entry;
  while ((entry = readdir(dir)) != NULL && count < kMax) {
    char* end = NULL;
    const long pid = strtol(entry->d_name, &end, 10);
    if (pid > 0 && *end == '\0' && read_proc((pid_t)pid, &procs[count])) ++count;
  }
  closedir(dir);
  qsort(procs, (size_t)count, sizeof *procs, by_pid);
  const pid_t self = getpid();
  int found = 0;
  for (int i = 0; i < count; ++i) {
    if (!procs[i].alive || procs[i].pid == self) continue;
    // Up the line of parents: below this process if it comes to this one.
    pid_t up = procs[i].parent;
    for (int depth = 0; up > 1 && up != self && depth < 4096; ++depth) {
      const struct proc key = {up, 0, 0};
      const struct proc* p = bsearch(&key, procs, (size_t)count, sizeof *procs, by_pid);
      up = p ? p->parent : 0;
    }
    if (up == self) {
      ++found;
      if (sig != 0) kill(procs[i].pid, sig);
    }
  }
  return found;
}

// Reaps every child that has ended, keeping the command's status.
static void reap(pid_t command, int* command_status, int* command_done) {
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    if (pid == command) {
      *command_status = status;
      *command_done = 1;
    }
  }
}

static void sleep_a_little(void) {
  const struct timespec tick = {0, 20 * 1000 * 1000};
  nanosleep(&tick, NULL);
}

// Runs in the watcher, with the stop signals and SIGCHLD blocked (taken by sigtimedwait, so none
// can slip in between a look and a wait); the command starts with the mask the launcher had.
static int watch(pid_t launcher, char** command_words, const sigset_t* start_mask) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  sigset_t waited;
  sigemptyset(&waited);
  sigaddset(&waited, SIGCHLD);
  sigaddset(&waited, SIGINT);
  sigaddset(&waited, SIGTERM);
  sigaddset(&waited, SIGHUP);
  sigaddset(&waited, SIGQUIT);
  sigprocmask(SIG_BLOCK, &waited, NULL);
  int stop = 0;
  // The launcher may have died before the parent-death signal was set.
  if (getppid() != launcher) stop = SIGTERM;

  int command_status = 0;
  int command_done = 0;
  pid_t command = -1;
  if (!stop) {
    command = fork();
    if (command < 0) {
      perror("ku_contained: fork");
      return 1;
    }
    if (command == 0) {
      prctl(PR_SET_PDEATHSIG, 0);
      sigprocmask(SIG_SETMASK, start_mask, NULL);
      execvp(command_words[0], command_words);
      fprintf(stderr, "ku_contained: cannot run %s: %s\n", command_words[0], strerror(errno));
      _exit(127);
    }
  }

  const struct timespec tick = {1, 0};
  while (!stop) {
    reap(command, &command_status, &command_done);
    if (command_done) break;
    const int sig = sigtimedwait(&waited, NULL, &tick);
    if (sig > 0 && sig != SIGCHLD) stop = sig;
  }
  if (stop && !command_done) {
    fprintf(stderr, "ku_contained: signal %d: ending everything the command started\n", stop);
  }

  // Everything still below: asked to end, given the grace, then killed; and all reaped.
  const char* grace_text = getenv("KU_CONTAIN_GRACE");
  const double grace = grace_text && *grace_text ? atof(grace_text) : 5.0;
  if (signal_descendants(SIGTERM) > 0) {
    double deadline = now() + grace;
    while (now() < deadline && signal_descendants(0) > 0) {
      reap(command, &command_status, &command_done);
      sleep_a_little();
    }
    // A process of another user's, or one stuck in the kernel, cannot be killed: said, not waited for.
    deadline = now() + grace;
    int left = 0;
    while ((left = signal_descendants(SIGKILL)) > 0 && now() < deadline) {
      reap(command, &command_status, &command_done);
      sleep_a_little();
    }
    if (left > 0) fprintf(stderr, "ku_contained: %d processes did not end even when killed\n", left);
  }
  reap(command, &command_status, &command_done);
  if (stop && !command_done) return 128 + stop;
  return exit_code(command_status);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: ku_contained COMMAND [ARGUMENT ...]\n");
    return 2;
  }
  const pid_t launcher = getpid();
  // Stop signals that arrive before the launcher can forward them wait until it can.
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  sigaddset(&stops, SIGQUIT);
  sigset_t start_mask;
  sigprocmask(SIG_BLOCK, &stops, &start_mask);
  const pid_t watcher = fork();
  if (watcher < 0) {
    perror("ku_contained: fork");
    return 1;
  }
  if (watcher == 0) _exit(watch(launcher, argv + 1, &start_mask));
  g_watcher = watcher;
  struct sigaction pass;
  memset(&pass, 0, sizeof pass);
  pass.sa_handler = forward;
  sigemptyset(&pass.sa_mask);
  sigaction(SIGINT, &pass, NULL);
  sigaction(SIGTERM, &pass, NULL);
  sigaction(SIGHUP, &pass, NULL);
  sigaction(SIGQUIT, &pass, NULL);
  sigprocmask(SIG_SETMASK, &start_mask, NULL);
  int status = 0;
  while (waitpid(watcher, &status, 0) < 0) {
    if (errno != EINTR) return 1;
  }
  return exit_code(status);
}
