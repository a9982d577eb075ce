// zu log --html FILE: the capture as one self-contained page for a browser,
// without network or other files: the messages as a table (one
// <tr class="msg"> each) with a filter by type, pid, channel and text, a
// click on a row showing the message's fields and its paired command or
// answer; a row for each drop the log marks; the summary; and the sequence
// diagram.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "log_sequence.h"
#include "log_summary.h"
#include "sink.h"

namespace zu::tool {

// Writes the rows to the page files as the messages come, and the rest at
// the end: a page to every kPageMessages messages; the summary of the
// whole capture and the diagram's first page are on the first, which the
// others link to. A file
// that cannot be written is reported on standard error.
class HtmlSink : public logread::LogSink {
 public:
  static constexpr size_t kPageMessages = 5000;

  explicit HtmlSink(PageFiles &pages) : pages_(pages) {}
  ~HtmlSink() override;
  HtmlSink(const HtmlSink &) = delete;
  HtmlSink &operator=(const HtmlSink &) = delete;

  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;
  void segment(const logread::LogSegment &segment) override;
  void unreadable(const logread::LogUnreadable &unreadable) override;
  void process_name(const logread::LogProcessName &name) override { diagram_.process_name(name); }
  void dropped(const logread::LogDropped &drop) override;
  bool end() override;

 private:
  // capture, segment, pid, channel, keyword: as the summary pairs them
  using PairKey = std::tuple<size_t, size_t, int64_t, std::string, std::string>;

  bool open_page(size_t page, const char *mode);
  bool write_rows();
  bool write_tail(size_t page, size_t pages, const std::string &summary);
  void pair(const logread::LogMessage &message, size_t number);

  PageFiles &pages_;
  FILE *out_ = nullptr;
  bool failed_ = false;
  std::string rows_;
  size_t messages_ = 0;
  std::vector<std::string> files_;
  size_t capture_ = 0;
  std::map<PairKey, std::deque<size_t>> waiting_;  // the segment's commands by key, by message number
  std::vector<std::pair<size_t, size_t>> pairs_;   // command and answer
  SummaryBuilder summary_;
  SequenceBuilder diagram_{SequenceBuilder::kPageRows};  // its first page is drawn
};

}  // namespace zu::tool
