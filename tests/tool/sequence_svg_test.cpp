// The sequence diagram as a person sees it: headless Chromium draws the
// file, and the lanes and arrows are read back from the picture by the
// colours that the file's own style gives them. Text is not read: what it
// looks like depends on the fonts of the machine.
#include "sequence_svg.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "diagram_marks.h"
#include "svg_render.h"

namespace zu::test {
namespace {

using tool::SequenceArrow;
using tool::write_sequence_svg;

constexpr size_t kPageMessages = 100;
// Pixels between an arrow's end and its lane: the tip of a head is
// anti-aliased, so its last few pixels are not of the arrow colour itself.
constexpr int kTolerance = 5;

// A fresh folder, removed with all it holds when the object goes.
class TempDir {
 public:
  TempDir() {
    std::string name = (std::filesystem::temp_directory_path() / "zu_sequence_svg.XXXXXX").string();
    if (mkdtemp(name.data()) != nullptr) path_ = name;
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The diagram of arrows as the text of its file.
std::string svg_of(const std::vector<SequenceArrow> &arrows, const std::string &path) {
  FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return "";
  const bool written = write_sequence_svg(out, arrows);
  return std::fclose(out) == 0 && written ? file_text(path) : "";
}

// The decimal number or the #RRGGBB colour that follows key in text; -1
// when key is not there.
long value_after(const std::string &text, const std::string &key, int base) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, base);
}

// The endpoints of arrows in order of first appearance: the lanes from left
// to right.
std::vector<std::string> endpoints_of(const std::vector<SequenceArrow> &arrows) {
  std::vector<std::string> endpoints;
  for (const SequenceArrow &arrow : arrows) {
    for (const std::string *name : {&arrow.from, &arrow.to})
      if (std::find(endpoints.begin(), endpoints.end(), *name) == endpoints.end()) endpoints.push_back(*name);
  }
  return endpoints;
}

// Writes the diagram, has Chromium draw it and checks the picture: a page
// per hundred messages, each with a lane line per endpoint at the same
// places as on the first page, and on it one arrow per message in order,
// from its sender's lane to its receiver's with the head at the receiver.
void expect_file_drawn(const std::string &svg_path, const std::string &svg, const std::string &dir,
                       const std::vector<SequenceArrow> &arrows) {
  ASSERT_FALSE(svg.empty());
  Picture picture;
  std::string error;
  ASSERT_TRUE(render_svg(svg_path, value_after(svg, "width=\"", 10), value_after(svg, "height=\"", 10), dir, picture,
                         error))
      << error << "\n(scripts/setup.sh installs chromium)";

  const auto lane_colour = static_cast<uint32_t>(value_after(svg, ".lane{stroke:#", 16));
  const auto arrow_colour = static_cast<uint32_t>(value_after(svg, ".arrow{stroke:#", 16));
  const std::vector<LaneLine> lines = find_lane_lines(picture, lane_colour, 20, 24);
  const std::vector<ArrowMark> marks = find_arrows(picture, arrow_colour, 20);

  const std::vector<std::string> endpoints = endpoints_of(arrows);
  const size_t lanes = endpoints.size();
  const size_t pages = (arrows.size() + kPageMessages - 1) / kPageMessages;
  ASSERT_EQ(lines.size(), lanes * pages);
  for (size_t i = 0; i < lines.size(); ++i) {
    const LaneLine &first_page = lines[i % lanes];
    const LaneLine &page_first = lines[i - i % lanes];
    EXPECT_NEAR(lines[i].x, first_page.x, 1) << "lane " << i % lanes << " of page " << i / lanes;
    EXPECT_NEAR(lines[i].top, page_first.top, 1) << "lane " << i % lanes << " of page " << i / lanes;
    EXPECT_NEAR(lines[i].bottom, page_first.bottom, 1) << "lane " << i % lanes << " of page " << i / lanes;
  }
  for (size_t i = 1; i < lanes; ++i) EXPECT_GT(lines[i].x, lines[i - 1].x + 2 * kTolerance);

  ASSERT_EQ(marks.size(), arrows.size());
  auto lane_x = [&](const std::string &name) {
    return lines[std::find(endpoints.begin(), endpoints.end(), name) - endpoints.begin()].x;
  };
  for (size_t i = 0; i < arrows.size(); ++i) {
    const ArrowMark &mark = marks[i];
    const LaneLine &page = lines[i / kPageMessages * lanes];
    const int from = lane_x(arrows[i].from);
    const int to = lane_x(arrows[i].to);
    SCOPED_TRACE("message " + std::to_string(i) + ": " + arrows[i].from + " to " + arrows[i].to);
    EXPECT_GE(mark.top, page.top);
    EXPECT_LE(mark.bottom, page.bottom);
    if (from == to) {
      // A loop out of the lane and back into it, short of the next lane.
      EXPECT_NEAR(mark.left, from, kTolerance);
      EXPECT_GT(mark.right, from + 10);
      EXPECT_LT(mark.right, from + 60);
      EXPECT_GT(mark.bottom, mark.top + 6);
    } else {
      EXPECT_NEAR(mark.left, std::min(from, to), kTolerance);
      EXPECT_NEAR(mark.right, std::max(from, to), kTolerance);
      EXPECT_EQ(mark.head_right, to > from);
    }
  }
}

void expect_drawn(const std::vector<SequenceArrow> &arrows) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string svg_path = dir.path() + "/diagram.svg";
  expect_file_drawn(svg_path, svg_of(arrows, svg_path), dir.path(), arrows);
}

std::string type_name(size_t i) {
  static const char *const kNames[] = {"CMD_ATTACH", "RSP_ATTACH", "IND_ATTACH", "CMD_WIFIEN", "RSP_QUERYPCSCF"};
  return kNames[i % std::size(kNames)];
}

std::string time_of(size_t i) {
  char time[32];
  std::snprintf(time, sizeof time, "12-23 21:%02zu:%02zu.%03zu", i / 600 % 60, i / 10 % 60, i % 1000);
  return time;
}

// Messages between the modem, a daemon and a socket, every direction.
std::vector<SequenceArrow> three_endpoints(size_t count) {
  static const char *const kPairs[][2] = {{"modem", "zud[812]"},
                                          {"zud[812]", "modem"},
                                          {"zud[812]", "wifioffload-ctrl"},
                                          {"wifioffload-ctrl", "zud[812]"},
                                          {"modem", "wifioffload-ctrl"},
                                          {"wifioffload-ctrl", "modem"}};
  std::vector<SequenceArrow> arrows;
  for (size_t i = 0; i < count; ++i) {
    const auto &pair = kPairs[i * 5 % std::size(kPairs)];
    arrows.push_back({time_of(i), pair[0], pair[1], type_name(i)});
  }
  return arrows;
}

std::vector<SequenceArrow> self_messages_and_an_unknown_endpoint() {
  return {{time_of(0), "modem", "modem", "IND_READY"}, {time_of(1), "modem", "", "IND_ATTACH"},
          {time_of(2), "", "zud[812]", "CMD_ATTACH"},  {time_of(3), "zud[812]", "zud[812]", "INTERNAL_NEXT_EPDG"},
          {"", "zud[812]", "modem", "CMD_WIFIEN"},     {time_of(5), "", "", ""}};
}

// Twelve lanes, far apart and side by side, with names and labels far
// longer than a lane is wide.
std::vector<SequenceArrow> twelve_lanes_with_long_texts() {
  std::vector<SequenceArrow> arrows;
  auto lane = [](size_t i) { return "/dev/socket/wifi-offload-daemon-" + std::to_string(i) + std::string(40, 'x'); };
  const std::string long_label(90, 'L');
  for (size_t i = 0; i < 30; ++i) {
    const size_t from = i % 12, to = (i * 7 + 3) % 12;
    arrows.push_back({time_of(i) + std::string(40, '0'), lane(from), lane(to), long_label + type_name(i)});
  }
  arrows.push_back({time_of(30), lane(11), lane(11), long_label});
  return arrows;
}

// Texts that are not character data as they stand: XML specials, bytes
// that are not UTF-8, control characters, and multi-byte characters where a
// long text is cut.
std::vector<SequenceArrow> texts_xml_cannot_take_as_they_are() {
  const std::string specials = "a&b<c>\"d'e";
  const std::string broken = "x\x01y\xff\xc0\x80z\xed\xa0\x80\xe0\x80\xaf\xf4\x90\x80\x80";
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += i % 2 ? "\xc3\xa9" : "\xe2\x82\xac";
  return {{specials, specials, broken, specials},
          {broken, broken, accents, broken},
          {accents, accents, specials, accents},
          {"]]>", "<!--", "&amp;", "<![CDATA["}};
}

struct DrawnCase {
  const char *name;
  std::vector<SequenceArrow> (*arrows)();
};

class SequenceSvgDrawn : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(SequenceSvgDrawn, ShowsEachLaneAndOneArrowPerMessage) { expect_drawn(GetParam().arrows()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceSvgDrawn,
    ::testing::Values(DrawnCase{"ThreeLanesOverThreePages", [] { return three_endpoints(250); }},
                      DrawnCase{"PageFullToTheLast", [] { return three_endpoints(200); }},
                      DrawnCase{"SelfMessagesAndAnUnknownEndpoint", self_messages_and_an_unknown_endpoint},
                      DrawnCase{"TwelveLanesWithLongTexts", twelve_lanes_with_long_texts},
                      DrawnCase{"TextsXmlCannotTakeAsTheyAre", texts_xml_cannot_take_as_they_are}),
    [](const ::testing::TestParamInfo<DrawnCase> &param) { return std::string(param.param.name); });

TEST(SequenceSvgText, EscapesSpecialsAndReplacesWhatXmlCannotHold) {
  TempDir dir;
  const std::string svg = svg_of({{"1<2", "a&b", "\"q'\"", "x\x01y\xffz>"}}, dir.path() + "/diagram.svg");
  for (const char *text : {"1&lt;2", ">a&amp;b<", ">&quot;q&apos;&quot;<", ">x\uFFFDy\uFFFDz&gt;<"})
    EXPECT_NE(svg.find(text), std::string::npos) << text << " in\n" << svg;
  EXPECT_EQ(svg.find_first_of(std::string("\x01\xff", 2)), std::string::npos);
}

TEST(SequenceSvgText, TellsWhetherTheFileWasWritten) {
  FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(write_sequence_svg(full, three_endpoints(3)));
  std::fclose(full);

  TempDir dir;
  const std::string empty = svg_of({}, dir.path() + "/empty.svg");
  EXPECT_NE(empty.find("</svg>"), std::string::npos) << empty;
}


// zu log --svg over the sample capture: the arrows the picture must show are
// those of the messages that zu log --json reports, between the logging
// process and the channel, the way each went.
TEST(SequenceSvgOfALog, ShowsEveryMessageOfTheSampleCapture) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string svg_path = dir.path() + "/capture.svg";
  const std::string json_path = dir.path() + "/capture.json";
  const std::string command = std::string(ZU_TOOL_PATH) + " log --json --svg " + svg_path + " " + ZU_SAMPLE_LOG +
                              " > " + json_path;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  std::vector<SequenceArrow> arrows;
  std::ifstream json(json_path);
  for (std::string line; std::getline(json, line);) {
    const auto message = nlohmann::json::parse(line);
    const std::string process = "pid " + std::to_string(message["pid"].get<int>());
    const std::string channel = message["channel"].is_string() ? message["channel"].get<std::string>() : "unknown";
    const bool in = message["direction"] == "in";
    arrows.push_back({message["time"], in ? channel : process, in ? process : channel, message["name"]});
  }
  ASSERT_EQ(arrows.size(), 14u);
  expect_file_drawn(svg_path, file_text(svg_path), dir.path(), arrows);
}

}  // namespace
}  // namespace zu::test
