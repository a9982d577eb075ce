// Reading the planned captures (inputs.h) into the outputs, and saying on
// standard error what was read where nothing was found.
#pragma once

#include <cstdio>

#include "inputs.h"
#include "sink.h"

namespace zu::tool {

// Reads the captures of plan into sink. Said on err: a file that could not
// be read, a capture whose lines of the library are in no layout zu log
// reads, and each input in which no entry of the library was found, with
// how many lines were read and what they were read as. False after any of
// these, and when a line could not be decoded or read.
bool read_captures(const Plan &plan, logread::LogSink &sink, std::FILE *err);

}  // namespace zu::tool
