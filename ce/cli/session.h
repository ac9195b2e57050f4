// `cedev session`: a cedev that runs many commands, each in a child forked from it. A test makes
// thousands of short commands, and a start of cedev built with a sanitizer costs 50-100 ms of
// processor time (its runtime registers every global); a fork of a started cedev skips that while
// each command still runs in a process of its own, from the same code as `cedev COMMAND`. Under the
// address sanitizer a child ends without the exit handlers (its streams flushed): they unregister
// every global, writing the shadow pages the fork shares with the session, which cost a child as
// much as a start, and the leak check they hold is off for such short commands. The thread
// sanitizer's handlers stay: one of them makes a race found on the way the command's exit status.
//
// The session reads frames (protocol/socket.h) from the stream socket on its standard input:
//   kSessionCommand  the words after "cedev", each ended by a NUL; two descriptors: the command's
//                    standard output and standard error (its input is /dev/null)
// and answers each with
//   kSessionStarted  the child's pid, in decimal: the caller may kill it
//   kSessionEnded    the child's wait status (waitpid), in decimal
// One command at a time; the session ends when its socket is closed.
#pragma once

#include <cstdint>

namespace ce::cli {

constexpr uint16_t kSessionCommand = 1;
constexpr uint16_t kSessionStarted = 2;
constexpr uint16_t kSessionEnded = 3;

}  // namespace ce::cli
