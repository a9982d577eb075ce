// Every output of zu log, for the log fuzz target to feed records into:
// the timeline (plain and coloured), JSON Lines and the summary write to
// /dev/null; the diagram and the page are written into a temporary folder,
// the same files for every input, as are the export's tables; a redacting
// sink hands the messages to a second JSON output.
#pragma once

#include "log_html.h"
#include "log_json.h"
#include "log_sequence.h"
#include "log_summary.h"
#include "log_timeline.h"
#include "export_sink.h"
#include "redaction.h"
#include "sink.h"

namespace zu::fuzz {

// Opens /dev/null and makes the temporary folder, removed when the process
// exits.
void open_log_outputs();

class LogOutputs {
 public:
  explicit LogOutputs(bool several);
  ~LogOutputs();
  LogOutputs(const LogOutputs &) = delete;
  LogOutputs &operator=(const LogOutputs &) = delete;
  logread::LogSink &sink() { return fan_; }

 private:
  tool::TimelineSink timeline_;
  tool::TimelineSink coloured_;
  tool::JsonSink json_;
  tool::SummarySink summary_;
  tool::FilePages diagram_pages_;
  tool::DiagramSink diagram_;
  tool::FilePages report_pages_;
  tool::HtmlSink html_;
  tool::exporting::TableStreams tables_;
  tool::exporting::Spool spool_{false};
  tool::exporting::ExportSink export_;
  tool::RedactionKey key_;
  tool::JsonSink redacted_json_;
  tool::RedactingSink redacted_;
  logread::SinkFan fan_;
};

}  // namespace zu::fuzz
