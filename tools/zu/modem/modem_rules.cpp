#include "modem_rules.h"

#include <algorithm>

namespace zu::tool::modem {

void Rules::activate(const Rule &rule, Clock::time_point now) {
  if (rule.kind == RuleKind::kOn) {
    on_rules_.push_back(&rule);
  } else {
    timers_.push_back({now + rule.delay, {&rule, std::nullopt}});
  }
}

const Rule *Rules::answer(std::string_view line, Variables &variables, Clock::time_point now, std::string &missing) {
  for (const Rule *rule : on_rules_) {
    if (!rule->pattern.matches(line, variables)) continue;
    std::optional<std::string> reply = rule->line.fill(variables, missing);
    if (reply) timers_.push_back({now + rule->delay, {rule, std::move(reply)}});
    return rule;
  }
  return nullptr;
}

std::vector<RuleSend> Rules::take_due(Clock::time_point now) {
  std::vector<Timer> due;
  for (auto timer = timers_.begin(); timer != timers_.end();) {
    if (timer->due > now) {
      ++timer;
      continue;
    }
    due.push_back(*timer);
    // An "every" rule falls due again a period later.
    if (timer->send.rule->kind == RuleKind::kEvery) {
      timer->due += timer->send.rule->delay;
      ++timer;
    } else {
      timer = timers_.erase(timer);
    }
  }
  std::stable_sort(due.begin(), due.end(), [](const Timer &a, const Timer &b) { return a.due < b.due; });
  std::vector<RuleSend> sends;
  for (Timer &timer : due) sends.push_back(std::move(timer.send));
  return sends;
}

std::optional<Clock::time_point> Rules::next_due() const {
  std::optional<Clock::time_point> next;
  for (const Timer &timer : timers_) {
    if (!next || timer.due < *next) next = timer.due;
  }
  return next;
}

}  // namespace zu::tool::modem
