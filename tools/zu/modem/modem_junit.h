// The results of zu modem --suite as JUnit XML: one testsuite, a testcase
// for each script, a failure (or, for a script that could not run, an
// error) holding the failing step as its message and the session's rows as
// its text, and the rows and standard error as system-out and system-err.
#pragma once

#include <string>
#include <vector>

#include "modem_suite.h"

namespace zu::tool::modem {

// Writes path; false with errno set when it cannot.
bool write_junit(const std::string &path, const std::vector<TestResult> &results, double seconds);

}  // namespace zu::tool::modem
