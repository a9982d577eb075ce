// One capture exported into its folder DIR/capture=ID: read once, through
// the reading of zu log's inputs (capture_reading.h), into the export sink
// in a folder of its own, its bytes hashed for the ID (and searched for the
// device's name) as they are read, on the threads the budget lends it
// (capture_export.cpp). When complete, the rows are given the
// ID (id_stamp.h) and the folder is renamed into place. A folder of the
// same ID already there (the same bytes exported before) is kept.
#pragma once

#include <memory>
#include <string>

#include "inputs.h"
#include "sink.h"
#include "thread_budget.h"

namespace zu::tool::exporting {

// Makes, for each capture, the sinks that its messages pass through before
// the export sink (the redaction), or none. Called once per capture.
class CaptureFilters {
 public:
  virtual ~CaptureFilters() = default;
  // A sink handing everything on to next, owned by the caller of make.
  virtual std::unique_ptr<logread::LogSink> make(logread::LogSink &next) const = 0;
};

// Exports the planned capture into dir: a folder for it, or one for each
// entry of a zip in it. A member of a folder or zip that is not text, or
// in which no entry of the library is found, has none. False when it could
// not be read wholly (said as zu log says it) or a folder could not be
// written, said on standard error. Threads spare in budget are borrowed
// while a capture has use of them.
bool export_capture(const std::string &dir, const Capture &capture, const CaptureFilters *filters,
                    ThreadBudget &budget);

}  // namespace zu::tool::exporting
