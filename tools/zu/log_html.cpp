#include "log_html.h"

#include <cstring>

#include "catalogue.h"
#include "log_json.h"
#include "record_json.h"
#include "log_page.h"

namespace zu::tool {
namespace {

// Text from the log goes through here before it enters the page; fixed markup is appended to the
// buffer directly.
void put(std::string &out, std::string_view text) { append_markup_text(out, text); }

// cls goes into the tag as it is, so callers pass fixed class names that the style sheet knows; an
// empty one leaves the attribute out.
void put_cell(std::string &out, std::string_view text, std::string_view cls = "") {
  out += cls.empty() ? "<td>" : "<td class=\"" + std::string(cls) + "\">";
  put(out, text);
  out += "</td>";
}

// The decoded fields in short: "name=value" for each, values as JSON gives
// them, a hidden one as ***; an answer without fields shows its text.
std::string fields_text(const logread::LogMessage &message) {
  if (message.cut) return "(cut short by the log)";
  if (!message.record) return "(not decoded)";
  const Json object = record_to_json(*message.record, message.line, message.hidden);
  std::string text;
  const Json &fields = object["fields"];
  for (auto field = fields.begin(); field != fields.end(); ++field) {
    if (!text.empty()) text += ' ';
    text += field.key() + "=" + (message.hides(field.key()) ? "***" : json_line(field.value()));
  }
  if (text.empty() && object["params"].is_string()) text = object["params"].get<std::string>();
  return text;
}

// Standard output of a writer into a string, for the summary.
std::string summary_text(const SummarySink &summary) {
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

HtmlSink::HtmlSink(std::string path) : path_(std::move(path)), out_(std::fopen(path_.c_str(), "w")) {
  if (out_ != nullptr) std::fputs(kPageHead.data(), out_);
}

// end() leaves out_ null, so this closes a page just when the sink is dropped before its end() has
// run.
HtmlSink::~HtmlSink() {
  if (out_ != nullptr) std::fclose(out_);
}

void HtmlSink::flush_row() {
  if (out_ != nullptr && row_.size() >= (1 << 16)) {
    std::fwrite(row_.data(), 1, row_.size(), out_);
    row_.clear();
  }
}

// The number of the command that this answer answers, or 0.
size_t HtmlSink::paired_command(const logread::LogMessage &message, size_t number) {
  if (!message.record) return 0;
  const std::string_view kind = type_info(message.record->type).kind;
  if (kind != "command" && kind != "response") return 0;
  PairKey key{message.pid, channel_label(message), keyword_of(*message.record)};
  if (kind == "command") {
    waiting_[key].push_back(number);
    return 0;
  }
  auto waiting = waiting_.find(key);
  if (waiting == waiting_.end() || waiting->second.empty()) return 0;
  const size_t command = waiting->second.front();
  waiting->second.pop_front();
  return command;
}

void HtmlSink::message(const logread::LogMessage &message) {
  summary_.message(message);
  diagram_.message(message);
  const size_t number = ++messages_;
  std::string json;
  append_message_json(json, message);
  const std::string type = message.record ? type_info(message.record->type).enumerator : "";
  const char *direction = logread::direction_name(message.direction);
  const std::string pid = message.pid >= 0 ? std::to_string(message.pid) : "";
  const std::string channel = message.channel ? std::string(*message.channel) : "";
  std::string &row = row_;
  row += "<tr class=\"msg\" id=\"m" + std::to_string(number) + "\" data-n=\"" + std::to_string(number) +
         "\" data-type=\"";
  put(row, type);
  row += "\" data-pid=\"" + pid + "\" data-channel=\"";
  put(row, channel);
  if (const size_t command = paired_command(message, number)) row += "\" data-pair=\"" + std::to_string(command);
  row += "\" data-message=\"";
  put(row, json);
  row += "\">";
  put_cell(row, std::to_string(number), "n");
  put_cell(row, message.time);
  put_cell(row, std::string(message.file) + ":" + std::to_string(message.line_number));
  put_cell(row, pid);
  put_cell(row, channel);
  put_cell(row, direction ? direction : "", direction ? direction : "");
  const std::string outcome = outcome_of(message);
  put_cell(row, message.record ? type : (message.cut ? "(cut)" : "(not decoded)"),
           !message.record ? "fail" : (outcome == "ok" ? "ok" : (outcome == "fail" ? "fail" : "")));
  put_cell(row, fields_text(message));
  row += "</tr>\n";
  flush_row();
}

void HtmlSink::notice(const logread::LogNotice &notice) {
  summary_.notice(notice);
  diagram_.notice(notice);
}

void HtmlSink::segment(const logread::LogSegment &segment) {
  summary_.segment(segment);
  diagram_.segment(segment);
  if (segment.why == logread::SegmentStart::kFile) files_.emplace_back(segment.file);
}

void HtmlSink::unreadable(const logread::LogUnreadable &unreadable) {
  summary_.unreadable(unreadable);
  diagram_.unreadable(unreadable);
}

bool HtmlSink::end() {
  if (out_ == nullptr) {
    std::fprintf(stderr, "zu log: %s: %s\n", path_.c_str(), std::strerror(errno));
    return false;
  }
  std::string &tail = row_;
  tail += "</tbody></table></section>\n<section id=\"summary\"><h2>Summary</h2><p class=\"what\">";
  std::string files;
  for (const std::string &file : files_) files += (files.empty() ? "" : ", ") + file;
  put(tail, std::to_string(messages_) + " messages from " + (files.empty() ? "-" : files));
  tail += "</p><pre>";
  put(tail, summary_text(summary_));
  tail += "</pre></section>\n<section id=\"diagram\"><h2>Sequence diagram</h2>";
  const size_t pages = diagram_.page_count();
  if (pages > 1) {
    tail += "<p class=\"what\">The first " + std::to_string(SequenceBuilder::kPageRows) + " rows of " +
            std::to_string(pages) + " pages; zu log --svg FILE draws them all.</p>";
  }
  tail += "<div class=\"drawing\">";
  std::fwrite(tail.data(), 1, tail.size(), out_);
  tail.clear();
  bool written = diagram_.write_page(out_, 0, "", "", false);
  std::fputs("</div></section>\n</main>\n", out_);
  std::fputs(kPageScript.data(), out_);
  written = std::ferror(out_) == 0 && written;
  written = std::fclose(out_) == 0 && written;
  out_ = nullptr;
  if (!written) std::fprintf(stderr, "zu log: %s: the report could not be written\n", path_.c_str());
  return written;
}

}  // namespace zu::tool
