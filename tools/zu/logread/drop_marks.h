// The marks a log holds in place of entries it dropped: the log daemon's
// "chatty" line (Android 8 to 10), which takes the pid and tid of the
// entries it stands for, and liblog's dropped-entries event in the events
// buffer, written by the process whose entries were lost.
#pragma once

#include <cstdint>
#include <string_view>

namespace zu::logread {

inline constexpr std::string_view kChattyTag = "chatty";
inline constexpr std::string_view kLiblogTag = "liblog";

struct DropMark {
  std::string_view process;  // the name the mark gives (maybe cut); empty when none
  int64_t count = 0;
  std::string_view why;      // "expire", "identical" or "liblog"
};

// "uid=1000(system) NAME expire 12 lines", "uid=1000 NAME identical 1 line".
bool recognise_chatty(std::string_view message, DropMark &mark);

// liblog's event: the count alone, "[12]", or "dropped=12" (-v descriptive).
bool recognise_liblog_drop(std::string_view message, DropMark &mark);

}  // namespace zu::logread
