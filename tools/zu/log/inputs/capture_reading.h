// Reading the planned captures (inputs.h) into the outputs, and saying on
// standard error what was read where nothing was found.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "inputs.h"
#include "sink.h"

namespace zu::tool {

// How one capture was read, told at its end.
struct CaptureRead {
  bool whole = true;     // every file read to its end, every line decoded
  bool found = false;    // an entry of the library was found
  bool members = false;  // every file a member of a folder or zip
  size_t lines = 0;      // of all its files
};

// Where one capture goes as it is read: its records, the name of each
// file as it starts, and its bytes, block by block, as they are read (a
// gzip's as the text it holds).
class CaptureTarget {
 public:
  virtual ~CaptureTarget() = default;
  virtual logread::LogSink &sink() = 0;
  // The next file: its path, or a zip's path and the entry.
  virtual void file(const std::string &, std::string_view /*entry*/) {}
  virtual void bytes(std::string_view) {}
  // Whether the file's blocks are read on a thread of their own, ahead of
  // their parsing; bytes() is then called on that thread, until the file's
  // last block, while the target's sink takes records on the caller's.
  virtual bool reads_ahead() { return false; }
  // After the capture's last file; false when what it wrote failed.
  virtual bool end(const CaptureRead &) { return true; }
};

// Makes the target of each capture when its first file is read: a member
// that is not text starts none.
class CaptureTargets {
 public:
  virtual ~CaptureTargets() = default;
  virtual std::unique_ptr<CaptureTarget> begin() = 0;
};

// Reads one planned capture (and each entry of a zip in it, a capture of
// its own) into the targets that targets makes. Said on err: a file that
// could not be read, and a capture whose lines of the library are in no
// layout zu log reads. False after these, when a line could not be decoded
// or read, and when a target's end failed.
bool read_capture(const Capture &capture, CaptureTargets &targets, std::FILE *err);

// Reads the captures of plan into sink. Said on err: a file that could not
// be read, a capture whose lines of the library are in no layout zu log
// reads, and each input in which no entry of the library was found, with
// how many lines were read and what they were read as. False after any of
// these, and when a line could not be decoded or read.
bool read_captures(const Plan &plan, logread::LogSink &sink, std::FILE *err);

}  // namespace zu::tool
