// The results of zu modem --suite as TAP version 13: a plan, then "ok N -
// NAME" or "not ok N - NAME" with a YAML block of the failure.
#pragma once

#include <cstdio>
#include <vector>

#include "modem_suite.h"

namespace zu::tool::modem {

void write_tap(FILE *out, const std::vector<TestResult> &results);

}  // namespace zu::tool::modem
