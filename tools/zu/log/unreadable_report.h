// What zu log says on standard error while it reads: each line it could
// not read, with its file and line number.
#pragma once

#include "sink.h"

namespace zu::tool {

class ReportSink : public logread::LogSink {
 public:
  void message(const logread::LogMessage &) override {}
  void unreadable(const logread::LogUnreadable &unreadable) override;
};

}  // namespace zu::tool
