// The process-wide side of owning the terminal: the state the signal handlers and exit
// hooks share, the handlers themselves, and the hand-written restore a crash gets.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT (unless ignored at start) only note the signal, for
// the backend to end the program in order; SIGTSTP notes a suspension. Each of them, and
// SIGWINCH (after ncurses' own handler has noted the new size), also writes a byte to the
// wake-up pipe, so the backend's input wait sleeps until a key or a signal comes, with no
// timer looking at the flags. A crash (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) writes the prepared restore bytes and the shell's modes
// back, then takes the default action. A return from main, exit() and an uncaught
// exception leave program mode through the exit hooks. The drawing and input stay with the
// backend (curses_backend.cpp), which tells the guard what it switched on.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>

namespace orv::screen::guard {

// One backend owns the terminal at a time: false when another does already.
bool claim();
void release();

// The terminal as the user's shell had it, for a crash to put back.
void keep_shell_modes(const struct termios& modes);
// ncurses owns the terminal from now (after newterm, or back from shell mode).
void enter_program_mode();
// Gives the terminal back to the shell's modes (endwin, no mouse reports in any encoding,
// the character sets and origin mode as a shell expects them, no bracketed paste, the
// cursor shown; where the terminal has no alternate screen, a clear one); nothing when not
// in program mode. First mouse reporting goes off and what the terminal sent until then is
// dropped, so no report reaches the child or the shell that reads next.
void leave_program_mode();
// The window title pushed on the terminal's title stack, once, before the first hand-over
// (a tracer may set it; the preview's queries rename a multiplexer's pane), and popped back
// as the program ends, however it ends. Terminals without the stack ignore both.
void save_title();
void give_title_back();
// How long the terminal's answer that ends the dropping is waited for.
inline constexpr std::chrono::milliseconds kQuietInputTimeout{1000};
// Prepares what a crash writes, installs the signal handlers, and the exit hooks once.
// Needs the terminal's description set up (terminfo strings are read).
void arm(bool motion);
// The end signals' and SIGTSTP's default actions back, as the backend goes.
void disarm();

// What the backend switched on, for leaving to switch off again.
void motion_reporting(bool on);
void bracketed_paste(bool on);
// Motion reporting off, and everything a child may have switched on with it.
void mouse_off();

// The read end of the wake-up pipe (-1 before the first arm()): readable once a signal
// noted above has arrived since the last clear_wakes().
int wake_fd();
void clear_wakes();

// The end signal that arrived (SIGTERM, SIGHUP...), 0 if none.
int end_signal();
// A suspension was asked for (SIGTSTP, or Ctrl-Z read as a key).
bool stop_requested();
void request_stop();
// SIGTSTP was not ignored when the program started: Ctrl-Z suspends.
bool job_control();
// Noting SIGTSTP again, or its default action (while a child runs, or to stop the job).
void catch_stop();
void default_stop();

// Stops the whole job as the shell started it; returns when it is continued.
void stop_job();
// Ends the program by the signal's default action, the terminal given back first.
[[noreturn]] void end_by(int sig, const struct termios& shell_modes);

}  // namespace orv::screen::guard
