// One capture exported into its folder DIR/capture=ID: its bytes hashed
// for the ID (and searched for the device's name), then read through a
// reader of its own into the export sink, into a folder of its own that is
// renamed into place when complete. A folder of the same ID already there
// (the same bytes exported before) is kept.
#pragma once

#include <memory>
#include <string>

#include "sink.h"

namespace zu::tool::exporting {

// Makes, for each capture, the sinks that its messages pass through before
// the export sink (the redaction), or none. Called once per capture.
class CaptureFilters {
 public:
  virtual ~CaptureFilters() = default;
  // A sink handing everything on to next, owned by the caller of make.
  virtual std::unique_ptr<logread::LogSink> make(logread::LogSink &next) const = 0;
};

// Exports the file at path into dir. False when it could not be read
// wholly (as read_input says) or its folder could not be written, said on
// standard error.
bool export_capture(const std::string &dir, const std::string &path, const CaptureFilters *filters);

}  // namespace zu::tool::exporting
