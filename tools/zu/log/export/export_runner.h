// zu log --export -j N: every input exported on N threads, each with its
// own reader and sinks (an input shares nothing with another), each into
// its own folder.
#pragma once

#include <string>
#include <vector>

#include "capture_export.h"

namespace zu::tool::exporting {

// Exports every input into dir on threads threads (at least 1), taking the
// inputs in order as threads come free. False when any export failed.
bool export_inputs(const std::string &dir, const std::vector<std::string> &inputs, unsigned threads,
                   const CaptureFilters *filters);

}  // namespace zu::tool::exporting
