// The rules of zu modem's script, beside its sequence of steps; each is
// active from its line on, until the session ends:
//   on PATTERN reply LINE [after D]  each daemon line that matches PATTERN
//                                    is answered with LINE, D later
//   every D send LINE                LINE is sent every D
//   after D send LINE                LINE is sent once, D later
// A daemon line that the next expect does not take goes to the "on" rules
// in the order of their lines: the first that matches answers it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem_pattern.h"
#include "modem_script.h"

namespace zu::tool::modem {

// A line a rule sends now: filled already (a reply, whose variables are
// those of the line it answers), or the rule's template to fill.
struct RuleSend {
  const Rule *rule;
  std::optional<std::string> line;
};

class Rules {
 public:
  void activate(const Rule &rule, Clock::time_point now);
  // The first active "on" rule whose pattern matches line, its captures
  // added to variables and its reply scheduled; null when none matches. A
  // reply whose variable has no value is not scheduled: missing names it.
  const Rule *answer(std::string_view line, Variables &variables, Clock::time_point now, std::string &missing);
  // The lines due by now, in the order they fell due.
  std::vector<RuleSend> take_due(Clock::time_point now);
  std::optional<Clock::time_point> next_due() const;

 private:
  struct Timer {
    Clock::time_point due;
    RuleSend send;
  };
  std::vector<const Rule *> on_rules_;
  std::vector<Timer> timers_;
};

}  // namespace zu::tool::modem
