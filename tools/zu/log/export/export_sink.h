// zu log --export: the tables of one capture (tables.h) as JSON Lines, one
// stream per table, which the caller gives (the files of the capture's
// folder, or memory in a test), written as the records come: the reader
// hands on a message once its outcome is known. Rows gather in a buffer of
// each table, written through the spool when it is full.
#pragma once

#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "row.h"
#include "sink.h"
#include "spool.h"
#include "tables.h"
#include "timestamp.h"

namespace zu::tool::exporting {

// The capture: what the caller knows of it before it is read, and the
// rest before the end.
struct CaptureFile {
  std::string id;
  std::string path;
  std::optional<std::string> entry;  // of a container
  int64_t size = 0;
  std::string sha256;
  std::string encoding;
  std::optional<std::string> device;
  std::optional<std::string> build;
  int64_t modified_micros = 0;  // for the year of times that show none
};

using TableStreams = std::array<std::FILE *, kTableCount>;

class ExportSink : public logread::LogSink {
 public:
  // The streams, and the spool that writes them, stay the caller's.
  ExportSink(const TableStreams &streams, CaptureFile capture, Spool &spool);

  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;
  void segment(const logread::LogSegment &segment) override;
  void unreadable(const logread::LogUnreadable &unreadable) override;
  // Writes what waits (unanswered commands) and the capture's
  // row; false when a stream failed.
  bool end() override;

  // The capture, for what the caller learns of it as it is read (its
  // hash, size and device): the capture's row is written at the end.
  CaptureFile &capture() { return capture_; }
  // The lines of the input, for the capture's row: the reader's count.
  void lines_read(size_t lines) { lines_ = lines; }

 private:
  struct Waiting {
    int64_t seq;
    std::optional<int64_t> ts;
    std::string_view name;  // the type catalogue's
  };
  // segment, pid, channel, keyword (the catalogue's): summary's rule of
  // pairing; looked up by views, so that a message makes no string
  using PairKey = std::tuple<size_t, int64_t, std::string, std::string_view>;
  using PairKeyView = std::tuple<size_t, int64_t, std::string_view, std::string_view>;
  struct PairOrder {
    using is_transparent = void;
    static PairKeyView view(const PairKey &key) {
      return {std::get<0>(key), std::get<1>(key), std::get<2>(key), std::get<3>(key)};
    }
    static const PairKeyView &view(const PairKeyView &key) { return key; }
    template <class A, class B>
    bool operator()(const A &a, const B &b) const {
      return view(a) < view(b);
    }
  };

  Timestamp time_of(std::string_view time);
  // Begins a row of table in its buffer.
  Row begin_row(TableIndex table);
  // Writes the rows of table once enough have gathered (every row when all).
  void written(TableIndex table, bool all = false);
  void write_fields(const logread::LogMessage &message, int64_t seq);
  void pair(const logread::LogMessage &message, int64_t seq, std::optional<int64_t> ts);
  void write_pair(const Waiting &command, const Waiting *answer, std::optional<int64_t> answer_ts,
                  std::string_view keyword);
  void write_capture();

  TableStreams streams_;
  Spool &spool_;
  CaptureFile capture_;
  TimestampClock clock_;
  int64_t seq_ = 0;
  size_t segments_ = 0;
  size_t lines_ = 0;
  std::optional<int64_t> first_ts_, last_ts_;
  std::array<ByteBuffer, kTableCount> rows_;  // gathered, not yet written
  std::array<std::string, kTableCount> heads_;  // the first columns of each table's rows
  std::map<PairKey, std::deque<Waiting>, PairOrder> waiting_;
};

}  // namespace zu::tool::exporting
