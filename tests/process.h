// SPDX-License-Identifier: MIT
// Runs the real program with its standard streams on pipes or files, for tests that need a real
// process: delivery into a pipe, stream faults, peak memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

extern char** environ;

namespace process {

// What to connect a standard stream to: a new pipe (fd -1 on entry), or a descriptor of the test's
// own, or nothing (closed).
struct Stream {
  enum Kind { pipe, descriptor, closed } kind = pipe;
  int fd = -1;
};

struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;  // the test's ends of the pipes
};

struct Ending {
  bool exited = false;
  int status = -1;        // exit status, when exited
  int signal = 0;         // terminating signal, when not
  bool hung = false;      // killed by the test after its time ran out
  long peak_rss_kib = 0;  // ru_maxrss of the child
};

inline Child start(Stream in = {}, Stream out = {}, Stream err = {}) {
  // A write to a child that has died must fail with EPIPE in the test, not kill the test process.
  signal(SIGPIPE, SIG_IGN);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  Child child;
  int* mine[3] = {&child.in, &child.out, &child.err};
  const Stream streams[3] = {in, out, err};
  int theirs[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (streams[i].kind == Stream::pipe) {
      int p[2];
      if (::pipe(p) != 0) return child;
      *mine[i] = i == 0 ? p[1] : p[0];
      theirs[i] = i == 0 ? p[0] : p[1];
      fcntl(*mine[i], F_SETFD, FD_CLOEXEC);
      posix_spawn_file_actions_adddup2(&actions, theirs[i], i);
    } else if (streams[i].kind == Stream::descriptor) {
      posix_spawn_file_actions_adddup2(&actions, streams[i].fd, i);
    } else {
      posix_spawn_file_actions_addclose(&actions, i);
    }
  }
  // The program meets a broken pipe with the system's default action, whatever the test ignores.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  char program[] = DAWSON_PROGRAM;
  char* argv[] = {program, nullptr};
  posix_spawn(&child.pid, program, &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  for (const int fd : theirs)
    if (fd >= 0) close(fd);
  return child;
}

// Reads from fd until `wanted` bytes have come, the pipe closes, or nothing comes for `quiet`.
inline std::string read_for(int fd, std::size_t wanted, std::chrono::milliseconds quiet) {
  std::string text;
  char buffer[65536];
  while (text.size() < wanted) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

// Waits for the child to end, killing it if it has not ended within `limit`.
inline Ending wait(const Child& child, std::chrono::seconds limit = std::chrono::seconds(60)) {
  Ending ending;
  int status = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = wait4(child.pid, &status, WNOHANG, &usage);
    if (done == child.pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ending.hung = true;
      kill(child.pid, SIGKILL);
      wait4(child.pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ending.exited = WIFEXITED(status);
  ending.status = ending.exited ? WEXITSTATUS(status) : -1;
  ending.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  ending.peak_rss_kib = usage.ru_maxrss;
  return ending;
}

inline void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace process
