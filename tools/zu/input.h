// The lines a command works on: its operands, or else standard input.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "help_text.h"
#include "json.h"
#include "zu/zu.hpp"

namespace zu::tool {

// The longest line a command takes, besides its line end. A protocol line
// is at most a few kilobytes (a log line keeps 2047 characters of one), and
// its JSON, every byte escaped or in hex, stays well within this too. Input
// is read through one buffer of this size and a CR LF, so memory stays
// flat whatever the input.
constexpr size_t kMaxLineLength = 65535;

// How much of a line too long to take its error object shows.
constexpr size_t kLongLineShown = 64;

// The paragraph on these limits in the help of every command that reads
// lines with for_each_input_line.
constexpr ComposedText input_limits_help() {
  return compose("A line longer than ", kMaxLineLength,
                 " bytes is skipped, with an error object that\n"
                 "shows its first ",
                 kLongLineShown,
                 " bytes; a failed read of standard input is told on\n"
                 "standard error and ends the input.\n");
}

// The paragraph on where the lines come from in the help of a command that
// handles protocol lines one by one; doing names what goes on ("decoding").
constexpr ComposedText protocol_lines_help(std::string_view doing) {
  return compose("The lines come from the arguments or, when there are none, one per line\n"
                 "from standard input. A trailing CR/LF is dropped; empty lines are skipped.\n"
                 "A line without a known keyword, or holding a NUL byte, prints an error\n"
                 "object with its line number on standard error, and ",
                 doing, " goes on.\n");
}

// Calls handle(line, number) for each operand, or, when there are none, for
// each line of standard input, numbered from 1. A trailing CR/LF is dropped
// first; lines left empty are skipped, but still counted. A line longer than
// kMaxLineLength is skipped, its error object printed with its first
// kLongLineShown bytes; a failed read of standard input is told on standard
// error and ends the input. False when either happened.
bool for_each_input_line(const std::vector<std::string_view> &operands,
                         const std::function<void(std::string_view line, size_t number)> &handle);

// for_each_input_line with a handle that tells whether it could handle the
// line; the exit status of the command: kExitOk when every line was read
// and handled, else kExitBadInput, every line handled all the same.
int handle_input_lines(const std::vector<std::string_view> &operands,
                       const std::function<bool(std::string_view line, size_t number)> &handle);

// Prints the error object of an input line that a command could not handle
// on standard error: {"line":number,"error":reason, the members of more,
// "input":input}, the input as json_text.h gives texts. What is written on
// standard output so far is flushed first, so that the two stay in order.
void report_bad_line(size_t number, std::string_view reason, std::string_view input,
                     const Json &more = Json::object());

// The record zu_msg_parse makes of line; null, with the error object
// printed, for a line without a known keyword or holding a NUL (which ends
// a protocol line, so the parser would never see what follows it).
msg_ptr parse_input_line(std::string_view line, size_t number);

}  // namespace zu::tool
