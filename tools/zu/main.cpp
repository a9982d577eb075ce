// zu: decode, encode and mask protocol lines, list the message catalogue,
// run the demo exchange, read device logs and play the modem for a daemon.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include "command.h"
#include "standard_output.h"
#include "zu_version.h"

namespace zu::tool {
namespace {

constexpr const Command *kCommands[] = {&kDecodeCommand, &kEncodeCommand, &kMaskCommand, &kTypesCommand,
                                        &kDemoCommand, &kLogCommand, &kModemCommand};

constexpr std::string_view kToolHelp =
    "Usage: zu COMMAND [ARGS...]\n"
    "       zu COMMAND --help\n"
    "       zu --version\n"
    "\n"
    "Works with the protocol lines that the modem and the offload daemons\n"
    "exchange, through libzu's own parser, builder and masked printer.\n"
    "\n"
    "Commands:\n";

constexpr std::string_view kToolHelpEnd =
    "\n"
    "Exit status: 0 on success, 1 when some input was bad (the rest is still\n"
    "handled), 2 when the command line is wrong, standard output cannot be\n"
    "written or memory runs out (a message on standard error says why). A\n"
    "reader that closes the pipe early (zu decode < big.txt | head) ends zu\n"
    "quietly with status 0.\n";

std::string tool_help() {
  std::string help(kToolHelp);
  for (const Command *command : kCommands) {
    std::string name(command->name);
    name.resize(std::max<size_t>(name.size(), 8), ' ');
    help += "  " + name + " " + std::string(command->summary) + "\n";
  }
  return help + std::string(kToolHelpEnd);
}

// who is "zu" or "zu NAME"; prints the message and where to find help.
int usage_error(const std::string &who, const char *message, std::string_view what) {
  std::fprintf(stderr, "%s: %s '%.*s'\nTry '%s --help'.\n", who.c_str(), message, static_cast<int>(what.size()),
               what.data(), who.c_str());
  return kExitUsage;
}

const Command *find_command(std::string_view name) {
  for (const Command *command : kCommands) {
    if (command->name == name) return command;
  }
  return nullptr;
}

bool is_option(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

bool accepts_flag(std::span<const std::string_view> flags, std::string_view flag) {
  for (std::string_view accepted : flags) {
    if (accepted == flag) return true;
  }
  return false;
}

// Splits the arguments after the command name into flags and operands;
// "--" ends the options. Prints the help or a usage error itself and returns
// the exit status in that case, else -1.
int parse_arguments(const Command &command, int argc, char **argv, Invocation &invocation) {
  bool options_done = false;
  for (int i = 0; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (!options_done && arg == "--") {
      options_done = true;
      invocation.operands_before_dashes = invocation.operands.size();
    } else if (!options_done && (arg == "--help" || arg == "-h")) {
      write_out(command.help);
      return kExitOk;
    } else if (!options_done && accepts_flag(command.value_flags, arg)) {
      if (i + 1 == argc) return usage_error("zu " + std::string(command.name), "option needs a value", arg);
      invocation.values.emplace_back(arg, argv[++i]);
    } else if (!options_done && is_option(arg)) {
      if (!accepts_flag(command.flags, arg)) return usage_error("zu " + std::string(command.name), "unknown option", arg);
      invocation.flags.push_back(arg);
    } else {
      if (!command.takes_operands) return usage_error("zu " + std::string(command.name), "unexpected argument", arg);
      invocation.operands.push_back(arg);
      if (!options_done) invocation.operands_before_dashes = invocation.operands.size();
    }
  }
  return -1;
}

// Runs the command line; returns the exit status.
int run_tool(int argc, char **argv) {
  if (argc < 2) {
    std::fputs(tool_help().c_str(), stderr);
    return kExitUsage;
  }
  std::string_view name = argv[1];
  if (name == "--help" || name == "-h") {
    write_out(tool_help());
    return kExitOk;
  }
  if (name == "--version") {
    write_line("zu (libzu) " ZU_VERSION);
    return kExitOk;
  }
  const Command *command = find_command(name);
  if (command == nullptr) return usage_error("zu", "unknown command", name);
  Invocation invocation;
  if (int status = parse_arguments(*command, argc - 2, argv + 2, invocation); status >= 0) return status;
  return command->run(invocation);
}

}  // namespace

const std::string_view *Invocation::value_of(std::string_view option) const {
  for (auto it = values.rbegin(); it != values.rend(); ++it) {
    if (it->first == option) return &it->second;
  }
  return nullptr;
}

bool Invocation::has_flag(std::string_view flag) const {
  for (std::string_view given : flags) {
    if (given == flag) return true;
  }
  return false;
}

void out_of_memory() {
  flush_out();
  std::fputs("zu: out of memory\n", stderr);
  std::_Exit(kExitNoMemory);
}

}  // namespace zu::tool

int main(int argc, char **argv) {
  // A reader that went away shows as a failed write (standard_output.h), not
  // as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  zu::tool::open_out();
  std::set_new_handler(zu::tool::out_of_memory);
  int status = zu::tool::run_tool(argc, argv);
  zu::tool::end_out();
  return status;
}
