// zu log --export -j N: every planned capture exported with N threads in
// all: as many captures at once as there are threads, each with its own
// reader and sinks (a capture shares nothing with another), each into its
// own folder (a zip's entries one after another); the threads that fewer
// captures leave go to the captures' spools and stamping.
#pragma once

#include <string>
#include <vector>

#include "capture_export.h"

namespace zu::tool::exporting {

// Exports every capture into dir with threads threads (at least 1),
// taking the captures in order as threads come free. False when any
// export failed.
bool export_captures(const std::string &dir, const std::vector<Capture> &captures, unsigned threads,
                     const CaptureFilters *filters);

}  // namespace zu::tool::exporting
