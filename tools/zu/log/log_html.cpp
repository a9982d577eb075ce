/*
 * Turns the events of a log into an HTML report spread over one or more page files. Messages and
 * drops become table rows collected in rows_, which goes to the open page in blocks, while the
 * summary and diagram builders are fed the same events alongside. What depends on the whole
 * capture, such as the number of pages, the summary and the pairs of commands and answers, is
 * known only in end(), which reopens each page and appends its tail. A failure to open or write
 * sets failed_, which is not cleared again and makes end() return false.
 */
#include "log_html.h"

#include <cerrno>
#include <cstring>

#include "log_page.h"
#include "message_type.h"
#include "record_json.h"

namespace zu::tool {
namespace {

void put(std::string &out, std::string_view text) { append_markup_text(out, text); }

void put_cell(std::string &out, std::string_view text, std::string_view cls = "") {
  // cls goes into the markup as it stands, unlike text, so callers pass fixed words or a
  // direction's name and not text from the log.
  out += cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
  put(out, text);
  out += "</td>";
}

void put_attribute(std::string &out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  // The value stands between double quotes, so append_markup_text has to deal with a quote as well
  // as with angle brackets and ampersands.
  put(out, value);
  out += '"';
}

// The decoded fields in short: "name=value" for each, values as JSON gives
// them, a hidden one as ***; an answer without fields shows its text.
std::string fields_text(const logread::LogMessage &message, const Json &object) {
  if (message.cut) return "(cut short by the log)";
  if (!message.record) return "(not decoded)";
  std::string text;
  // Reached only with a decoded message: for the others the caller passes an empty Json, which has
  // no "fields" to look up.
  const Json &fields = object["fields"];
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    if (!text.empty()) text += ' ';
    text += field.key() + "=" + (message.hides(field.key()) ? msg::kMaskedText : json_line(field.value()));
  }
  if (text.empty() && object["params"].is_string()) text = object["params"].get<std::string>();
  return text;
}

// Catches in memory what the builder can only write to a FILE. The buffer and its size are valid
// only once the stream is closed, so the string is made after fclose, and the buffer is then ours
// to free. Without a stream the summary is empty and the report goes on.
std::string summary_text(const SummaryBuilder &summary) {
  char *buffer = nullptr;
  size_t size = 0;
  FILE *text = open_memstream(&buffer, &size);
  if (text == nullptr) return "";
  summary.write(text);
  std::fclose(text);
  std::string result(buffer, size);
  std::free(buffer);
  return result;
}


}  // namespace

// Closes the page left open when end() was not called; end() itself leaves out_ null, so nothing
// is closed twice.
HtmlSink::~HtmlSink() {
  if (out_ != nullptr) std::fclose(out_);
}

// Makes page the one that rows go to, closing the page before it; that close can report a write
// that failed late, so its result counts too. Mode "w" begins a page and "a" continues it. On
// failure out_ is null, and callers must not write to it.
bool HtmlSink::open_page(size_t page, const char *mode) {
  if (out_ != nullptr && std::fclose(out_) != 0) failed_ = true;
  const std::string path = pages_.path(page);
  out_ = pages_.open(page, mode);
  if (out_ == nullptr) {
    std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(errno));
    failed_ = true;
  }
  return out_ != nullptr;
}

// Empties rows_ whether or not the write worked, so memory stays bounded after a failure. The
// result speaks for the whole report so far, not only for this write.
bool HtmlSink::write_rows() {
  if (out_ != nullptr && std::fwrite(rows_.data(), 1, rows_.size(), out_) != rows_.size()) failed_ = true;
  rows_.clear();
  return !failed_;
}

// A command waits for the next answer of its keyword from the same process
// on the same channel in the same clock segment, as in the summary.
void HtmlSink::pair(const logread::LogMessage &message, size_t number) {
  if (!message.record) return;
  const std::string_view kind = type_info(message.record->type).kind;
  if (kind != "command" && kind != "response") return;
  PairKey key{capture_, message.segment, message.pid, std::string(channel_label(message)),
              std::string(keyword_of(*message.record))};
  if (kind == "command") {
    // A command that failed gets no place in the queue, or it would take the answer meant for a
    // later command with the same key.
    if (message.failed) return;
    std::deque<size_t> &waiting = waiting_[key];
    waiting.push_back(number);
    // Commands that are never answered would pile up, so past the limit the oldest gives up its
    // place.
    if (waiting.size() > SummaryBuilder::kWaiting) waiting.pop_front();
    return;
  }
  auto waiting = waiting_.find(key);
  if (waiting == waiting_.end() || waiting->second.empty()) return;
  // Answers take the oldest command first: with commands 3 and 5 waiting under one key, answers 7
  // and 8 give the pairs (3, 7) and (5, 8).
  pairs_.emplace_back(waiting->second.front(), number);
  waiting->second.pop_front();
}

void HtmlSink::message(const logread::LogMessage &message) {
  summary_.message(message);
  diagram_.message(message);
  const size_t number = ++messages_;
  // Numbers count from 1, so messages 1, 5001 and 10001 each begin a page. Rows still held belong
  // to the page before, drops after its last message included, and must be written before
  // open_page closes it.
  if ((number - 1) % kPageMessages == 0) {
    // Rows before the first message (drops) go on the first page.
    if (number > 1) write_rows();
    if (open_page((number - 1) / kPageMessages, "w")) std::fputs(kPageHead.data(), out_);
  }
  pair(message, number);
  const Json object = message.record ? record_to_json(*message.record, message.line, message.hidden) : Json();
  const std::string type = message.record ? type_info(message.record->type).enumerator : "";
  const char *direction = logread::direction_name(message.direction);
  const std::string pid = message.pid >= 0 ? std::to_string(message.pid) : "";
  const std::string channel = message.channel ? std::string(*message.channel) : "";
  std::string &row = rows_;
  row += message.failed ? "<tr class=\"msg failed\"" : "<tr class=\"msg\"";
  put_attribute(row, "id", "m" + std::to_string(number));
  put_attribute(row, "data-n", std::to_string(number));
  put_attribute(row, "data-type", type);
  put_attribute(row, "data-pid", pid);
  put_attribute(row, "data-channel", channel);
  if (message.tid >= 0) put_attribute(row, "data-tid", std::to_string(message.tid));
  // The attribute must not be empty: the script shows it as the row's tooltip and leaves out the
  // "failed" line of the details when it is.
  if (message.failed) put_attribute(row, "data-warning", message.failure.empty() ? "failed" : message.failure);
  put_attribute(row, "data-line", message.line);
  if (message.record) {
    put_attribute(row, "data-kind", object["kind"].get<std::string>());
    // The script parses this back to list the fields, so it has to stay valid JSON; a null there
    // counts as masked only if its name is also in data-hidden.
    put_attribute(row, "data-fields", json_line(object["fields"]));
  }
  if (message.masked) {
    std::string hidden;
    // Joined by spaces because the script splits the list at them.
    for (const char *name : message.hidden) hidden += (hidden.empty() ? "" : " ") + std::string(name);
    put_attribute(row, "data-hidden", hidden);
  }
  row += ">";
  // The order of the cells is fixed by the header in kPageHead and by the script, which reads
  // time, file:line, direction, type and fields by their index (1, 2, 5, 6 and 7).
  put_cell(row, std::to_string(number), "n");
  put_cell(row, message.time);
  put_cell(row, std::string(message.file) + ":" + std::to_string(message.line_number));
  put_cell(row, message.process.empty() ? pid : pid + " " + std::string(message.process));
  put_cell(row, channel);
  put_cell(row, direction ? direction : "", direction ? direction : "");
  const std::string outcome = outcome_of(message);
  put_cell(row, message.record ? type : (message.cut ? "(cut)" : "(not decoded)"),
           !message.record ? "fail" : (outcome == "ok" ? "ok" : (outcome == "fail" ? "fail" : "")));
  put_cell(row, fields_text(message, object));
  row += "</tr>\n";
  // Rows are written in blocks of about 64 KiB, which keeps memory small on a long capture without
  // a write for each row.
  if (row.size() >= (1 << 16)) write_rows();
}

void HtmlSink::notice(const logread::LogNotice &notice) {
  summary_.notice(notice);
  diagram_.notice(notice);
}

void HtmlSink::segment(const logread::LogSegment &segment) {
  summary_.segment(segment);
  diagram_.segment(segment);
  if (logread::starts_file(segment.why)) files_.emplace_back(segment.file);
  // capture_ is part of the pairing key, so equal segment numbers, pids and channels in two
  // captures do not pair with each other.
  if (segment.why == logread::SegmentStart::kFile) ++capture_;
  // A new segment ends the wait of the commands before it. At kNextFile they are kept, so that an
  // answer in the following file can still find its command if the key is the same.
  if (segment.why != logread::SegmentStart::kNextFile) waiting_.clear();
}

// A drop is a row of the table between the messages, outside the
// filters: the messages about it may be missing.
void HtmlSink::dropped(const logread::LogDropped &drop) {
  summary_.dropped(drop);
  diagram_.dropped(drop);
  const std::string pid = drop.pid >= 0 ? std::to_string(drop.pid) : "";
  std::string &row = rows_;
  // The class is "drop" and not "msg", which is what keeps the row out of the script's filter, its
  // count and its clicks.
  row += "<tr class=\"drop\">";
  put_cell(row, "", "n");
  put_cell(row, drop.time);
  put_cell(row, std::string(drop.file) + ":" + std::to_string(drop.line_number));
  put_cell(row, drop.process.empty() ? pid : pid + " " + std::string(drop.process));
  // Four cells are written already; this one spans the other four of the table's eight columns.
  row += "<td colspan=\"4\">";
  put(row, "the log dropped " + std::to_string(drop.count) + " entries here (" + std::string(drop.why) + ")");
  row += "</td></tr>\n";
}

void HtmlSink::unreadable(const logread::LogUnreadable &unreadable) {
  summary_.unreadable(unreadable);
  diagram_.unreadable(unreadable);
}

// The end of a page: the table closed, the pages around it, the summary,
// the diagram (on the first), the pairs of its rows, its failed sends and
// the script.
bool HtmlSink::write_tail(size_t page, size_t pages, const std::string &summary) {
  // rows_ serves as the buffer here too. It is empty on entry, since end() has written the last
  // rows and each write_rows clears it.
  std::string &tail = rows_;
  tail += "</tbody></table></section>\n<nav id=\"pages\"";
  // From the page size and the list of file names the script works out which file holds a message
  // that is not on its own page.
  put_attribute(tail, "data-page-size", std::to_string(kPageMessages));
  std::string names;
  for (size_t i = 0; i < pages; ++i) names += (i ? " " : "") + base_name(pages_.path(i));
  put_attribute(tail, "data-pages", names);
  tail += " class=\"what\">";
  if (pages > 1) {
    // With 7200 messages the second page (page is 1) reads "Page 2 of 2: messages 5001 to 7200.";
    // the min keeps the last page from claiming more than there are.
    put(tail, "Page " + std::to_string(page + 1) + " of " + std::to_string(pages) + ": messages " +
                  std::to_string(page * kPageMessages + 1) + " to " +
                  std::to_string(std::min(messages_, (page + 1) * kPageMessages)) + ".");
    for (size_t i = 0; i < pages; ++i) {
      tail += i == page ? " <b>" + std::to_string(i + 1) + "</b>"
                        : " <a href=\"" + base_name(pages_.path(i)) + "\">" + std::to_string(i + 1) + "</a>";
    }
  }
  tail += "</nav>\n<section id=\"summary\"><h2>Summary</h2><p class=\"what\">";
  std::string files;
  for (const std::string &file : files_) files += (files.empty() ? "" : ", ") + file;
  put(tail, std::to_string(messages_) + " messages from " + (files.empty() ? "-" : files));
  // The summary is the whole capture's: written once, on the first page.
  if (page == 0) {
    tail += "</p><pre>";
    put(tail, summary);
    tail += "</pre></section>\n";
  } else {
    tail += "; the summary is on <a href=\"" + base_name(pages_.path(0)) + "#summary\">the first page</a>.</p></section>\n";
  }
  tail += "<section id=\"diagram\"><h2>Sequence diagram</h2>";
  const size_t diagram_pages = diagram_.page_count();
  if (page > 0) {
    tail += "<p class=\"what\">On <a href=\"" + base_name(pages_.path(0)) + "\">the first page</a>.</p>";
  } else if (diagram_pages > 1 || !diagram_.whole()) {
    tail += "<p class=\"what\">Its first page" + (diagram_.whole() ? " of " + std::to_string(diagram_pages) : "") +
            "; zu log --svg FILE draws them all.</p>";
  }
  tail += "<div class=\"drawing\">";
  // The diagram is written straight to out_, so the markup before it has to leave the buffer first
  // or it would land after the drawing.
  if (!write_rows()) return false;
  if (page == 0 && !diagram_.write_page(out_, 0, "", "", false)) return false;
  // The pairs with an end on this page, as "command answer" numbers.
  tail += "</div></section>\n</main>\n<script id=\"pairs\" type=\"text/plain\">";
  // Page 1 covers 5001 to 10000. A pair such as (4999, 5002) is listed on both pages it touches,
  // so either row can lead to the other.
  const size_t first = page * kPageMessages + 1, last = (page + 1) * kPageMessages;
  for (const auto &[command, answer] : pairs_) {
    if ((command >= first && command <= last) || (answer >= first && answer <= last))
      tail += std::to_string(command) + " " + std::to_string(answer) + "\n";
  }
  tail += "</script>\n";
  tail += kPageScript;
  return write_rows();
}

// Finishes the report in two passes: the last rows are written and their page closed, then each
// page is reopened for its tail. A capture without messages still gets a first page, holding any
// drops. The loop stops at the first failure.
bool HtmlSink::end() {
  if (messages_ == 0 && open_page(0, "w")) std::fputs(kPageHead.data(), out_);
  write_rows();
  if (out_ != nullptr && std::fclose(out_) != 0) failed_ = true;
  out_ = nullptr;
  // Rounds up: 5000 messages give 9999 / 5000 = 1 page, 5001 give 10000 / 5000 = 2.
  const size_t pages = messages_ == 0 ? 1 : (messages_ + kPageMessages - 1) / kPageMessages;
  const std::string summary = summary_text(summary_);
  for (size_t page = 0; page < pages && !failed_; ++page) {
    if (!open_page(page, "a")) break;
    if (!write_tail(page, pages, summary)) failed_ = true;
    // Closing is checked because buffered output may fail only now. out_ is then cleared so that
    // neither open_page nor the destructor closes it again.
    if (std::fclose(out_) != 0) failed_ = true;
    out_ = nullptr;
  }
  if (failed_) std::fprintf(stderr, "zu log: %s: the report could not be written\n", pages_.path(0).c_str());
  return !failed_;
}

}  // namespace zu::tool
