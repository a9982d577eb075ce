// The commands of the zu tool: one table entry each, one file each.
#pragma once

#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zu::tool {

// Exit statuses of every command.
enum Exit : int {
  kExitOk = 0,
  kExitBadInput = 1,  // some input could not be handled; the rest was
  kExitUsage = 2,     // the command line itself is wrong
  kExitOutput = 2,    // standard output could not be written (standard_output.h)
  kExitNoMemory = 2,  // memory ran out: the command could not go on
};

// Ends the process when memory runs out: what was written stays, a message
// on standard error says why, and the status is kExitNoMemory. The tool's
// handler of a failed new, and the end of every path where the library
// reports exhausted memory.
[[noreturn]] void out_of_memory();

// A command line after option parsing: the operands in order, which of
// the command's own flags were given, and the options given with a value.
struct Invocation {
  std::vector<std::string_view> operands;
  size_t operands_before_dashes = 0;  // of operands, those given before "--" (all when none)
  std::vector<std::string_view> flags;
  std::vector<std::pair<std::string_view, std::string_view>> values;

  bool has_flag(std::string_view flag) const;
  // The value given with option (the last one), or null.
  const std::string_view *value_of(std::string_view option) const;
};

struct Command {
  std::string_view name;
  std::string_view summary;                // one line in "zu --help"
  std::string_view help;                   // the text of "zu NAME --help"
  std::span<const std::string_view> flags;  // accepted options besides --help
  bool takes_operands;
  int (*run)(const Invocation &invocation);
  std::span<const std::string_view> value_flags = {};  // options that take a value: "--svg FILE"
};

extern const Command kDecodeCommand;
extern const Command kEncodeCommand;
extern const Command kMaskCommand;
extern const Command kTypesCommand;
extern const Command kDemoCommand;
extern const Command kLogCommand;
extern const Command kModemCommand;

}  // namespace zu::tool
