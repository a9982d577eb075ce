// zu modem --script-from CAPTURE: a script from a capture of one daemon's
// log (any layout zu log reads). What the daemon wrote to the modem
// becomes expect, with the parts a masked line hides as "*"; the lines the
// modem sent, where the capture shows them (socket lines of the channel
// "modem", as zu modem --log writes them, or what a release build printed
// masked of what it parsed), become send; the time before each send, wait.
// What cannot be recovered (a line the log cut, a line sent that the log
// masked) is written as a comment where it was, and listed on standard
// error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zu::tool::modem {

struct ScriptFromCapture {
  std::string script;
  std::vector<std::string> unrecovered;  // "FILE:LINE: what", one for each comment
};

// The script of the first daemon in text that talks to the modem; false
// with the reason in error when no line of the capture is the modem's.
bool script_from_capture(std::string_view text, std::string_view file, ScriptFromCapture &made, std::string &error);

}  // namespace zu::tool::modem
