// Running the ray tracer on a pseudo-terminal of its own, relayed to the user's terminal: a
// program and its arguments, never a shell, so no file name or typed value can start
// another command.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace orv::trace {

// The most of a tracer's output that is kept: its last bytes, so a tracer that prints
// without end cannot use up memory.
inline constexpr std::size_t kOutputCap = 1 << 20;

struct RunResult {
  bool started = false;
  int exit_status = -1;  // the status the program exited with, -1 if none
  int signal = 0;        // the signal that ended it, 0 if it exited
  std::string error;     // why it could not be started
  std::string output;    // what it printed (its last kOutputCap bytes)
  bool output_truncated = false;
  int passed_on = 0;  // an end signal the caller got meanwhile and passed on, 0 if none
  // The interrupt character of the program's terminal (Ctrl-C) was typed and passed on.
  bool interrupt_typed = false;
};

// How run_command relays the program's terminal.
struct RelayOptions {
  int in_fd = STDIN_FILENO;    // what the user types; a terminal is put in raw mode meanwhile
  int out_fd = STDOUT_FILENO;  // where the program's output goes as it comes
  std::size_t cap = kOutputCap;
  // Asked whenever a signal wakes the relay: non-zero is an end signal (SIGTERM, SIGHUP) the
  // caller was sent. It is passed on to the program's process group, and a program still
  // running after the grace is killed.
  std::function<int()> end_signal;
  std::chrono::milliseconds grace{2000};
  // How the caller stops itself for Ctrl-Z, returning once it is continued; empty: SIGTSTP
  // to its process group, when in_fd is a terminal and SIGTSTP is at its default (a job of
  // a shell with job control); otherwise Ctrl-Z is passed on as any other key.
  std::function<void()> stop_self;
};

// Runs argv[0] (looked up on PATH) on a pseudo-terminal of its own and waits for it. Every
// byte it writes goes to out_fd as it comes and into the result's copy; every byte read from
// in_fd goes to it, so its pause and halt keys work and Ctrl-C reaches it as SIGINT through
// its own terminal. Window size changes of in_fd's terminal are passed on. Meanwhile the
// caller ignores SIGINT and SIGQUIT, as a shell does; the program gets them at their
// defaults. The caller's terminal modes and signal dispositions are put back afterwards.
//
// The relay knows the keys it passes on. The interrupt character of the program's terminal
// (Ctrl-C) is noted in the result; where the program has switched its terminal's signal
// keys off (POV-Ray's display does), SIGINT is sent to it all the same, so Ctrl-C stops it
// either way. The suspend character (Ctrl-Z) stops the job as a shell would, when the caller
// takes SIGTSTP at its default: the program's process group is stopped, the caller's
// terminal given back, and the caller stops itself; when it is continued (fg), its terminal
// is taken again and the program continued. The program has a session of its own, where
// the kernel would not stop it for Ctrl-Z, so the relay does it.
//
// The program dies with the caller: an end signal is passed on to its process group (see
// RelayOptions), and should the caller die without that (SIGKILL, a crash), the kernel kills
// the program.
RunResult run_command(const std::vector<std::string>& argv, const RelayOptions& options = {});

}  // namespace orv::trace
