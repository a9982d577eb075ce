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
#include "temp_dir.h"

namespace zu::test {
namespace {

using tool::RowKind;
using tool::SequenceLane;
using tool::SequencePage;
using tool::SequenceRow;
using tool::write_sequence_svg;

constexpr size_t kSectionRows = 100;
// Pixels between an arrow's end and its lane: the tip of a head is
// anti-aliased, so its last few pixels are not of the arrow colour itself.
constexpr int kTolerance = 5;

struct Diagram {
  std::vector<SequenceLane> lanes;
  std::vector<SequenceRow> rows;
};

// The diagram as the text of its file.
std::string svg_of(const Diagram &diagram, const std::string &path) {
  FILE *out = std::fopen(path.c_str(), "w");
  if (out == nullptr) return "";
  const bool written = write_sequence_svg(out, diagram.lanes, diagram.rows, SequencePage{});
  return std::fclose(out) == 0 && written ? file_text(path) : "";
}

// The decimal number or the #RRGGBB colour that follows key in text; -1
// when key is not there.
long value_after(const std::string &text, const std::string &key, int base) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::strtol(text.c_str() + at + key.size(), nullptr, base);
}

// The marks of colour merged into one per row: a dashed arrow is several
// marks side by side. Its head is the tallest of them.
std::vector<ArrowMark> whole_marks(const std::vector<ArrowMark> &pieces) {
  struct Whole {
    ArrowMark mark;
    const ArrowMark *head;
  };
  std::vector<Whole> rows;
  for (const ArrowMark &piece : pieces) {
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Whole &whole) {
      return piece.top <= whole.mark.bottom && whole.mark.top <= piece.bottom;
    });
    if (row == rows.end()) {
      rows.push_back({piece, &piece});
      continue;
    }
    ArrowMark &mark = row->mark;
    mark = {std::min(mark.left, piece.left), std::max(mark.right, piece.right), std::min(mark.top, piece.top),
            std::max(mark.bottom, piece.bottom), false};
    if (piece.bottom - piece.top > row->head->bottom - row->head->top) row->head = &piece;
  }
  std::vector<ArrowMark> marks;
  for (Whole &whole : rows) {
    whole.mark.head_right = whole.head->left + whole.head->right > whole.mark.left + whole.mark.right;
    marks.push_back(whole.mark);
  }
  std::sort(marks.begin(), marks.end(), [](const ArrowMark &a, const ArrowMark &b) { return a.top < b.top; });
  return marks;
}

// Writes the diagram, has Chromium draw it and checks the picture: lane
// headers again every hundred rows, each with a lane line per lane at the
// same places as in the first; one arrow per message in order, from its
// sender's lane to its receiver's with the head at the receiver, blue, or
// red for a failed send; a ring on its lane for a message without
// direction.
void expect_file_drawn(const std::string &svg_path, const std::string &svg, const std::string &dir,
                       const Diagram &diagram) {
  ASSERT_FALSE(svg.empty());
  Picture picture;
  std::string error;
  ASSERT_TRUE(render_svg(svg_path, value_after(svg, "width=\"", 10), value_after(svg, "height=\"", 10), dir, picture,
                         error))
      << error << "\n(scripts/setup.sh installs chromium)";

  auto colour = [&](const char *key) { return static_cast<uint32_t>(value_after(svg, key, 16)); };
  const std::vector<LaneLine> lines = find_lane_lines(picture, colour(".lane line{stroke:#"), 20, 40);
  const std::vector<ArrowMark> arrows = find_arrows(picture, colour(".arrow{stroke:#"), 20);
  const std::vector<ArrowMark> failed = whole_marks(find_arrows(picture, colour(".failed .arrow{stroke:#"), 6));
  const std::vector<ArrowMark> rings = find_arrows(picture, colour(".mark{stroke:#"), 10);

  const size_t lanes = diagram.lanes.size();
  const size_t sections = (diagram.rows.size() + kSectionRows - 1) / kSectionRows;
  ASSERT_EQ(lines.size(), lanes * sections);
  for (size_t i = 0; i < lines.size(); ++i) {
    const LaneLine &first_section = lines[i % lanes];
    const LaneLine &section_first = lines[i - i % lanes];
    EXPECT_NEAR(lines[i].x, first_section.x, 1) << "lane " << i % lanes << " of section " << i / lanes;
    EXPECT_NEAR(lines[i].top, section_first.top, 1) << "lane " << i % lanes << " of section " << i / lanes;
    // A stub's dashed line may end in a gap of its dashes.
    EXPECT_NEAR(lines[i].bottom, section_first.bottom, diagram.lanes[i % lanes].stub ? 12 : 1)
        << "lane " << i % lanes << " of section " << i / lanes;
  }
  for (size_t i = 1; i < lanes; ++i) EXPECT_GT(lines[i].x, lines[i - 1].x + 2 * kTolerance);

  size_t next_arrow = 0, next_failed = 0, next_ring = 0;
  for (size_t i = 0; i < diagram.rows.size(); ++i) {
    const SequenceRow &row = diagram.rows[i];
    if (row.kind != RowKind::kMessage) continue;
    const LaneLine &section = lines[i / kSectionRows * lanes];
    const int from = lines[row.from].x;
    const int to = lines[row.to].x;
    SCOPED_TRACE("row " + std::to_string(i) + ": " + diagram.lanes[row.from].name + " to " + diagram.lanes[row.to].name);
    if (!row.directed) {
      ASSERT_LT(next_ring, rings.size());
      const ArrowMark &ring = rings[next_ring++];
      EXPECT_NEAR((ring.left + ring.right) / 2, from, 2);
      EXPECT_GE(ring.top, section.top);
      continue;
    }
    const std::vector<ArrowMark> &marks = row.failed ? failed : arrows;
    size_t &next = row.failed ? next_failed : next_arrow;
    ASSERT_LT(next, marks.size());
    const ArrowMark &mark = marks[next++];
    EXPECT_GE(mark.top, section.top);
    EXPECT_LE(mark.bottom, section.bottom);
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
  EXPECT_EQ(next_arrow, arrows.size());
  EXPECT_EQ(next_failed, failed.size());
  EXPECT_EQ(next_ring, rings.size());
}

void expect_drawn(const Diagram &diagram) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string svg_path = dir.path() + "/diagram.svg";
  expect_file_drawn(svg_path, svg_of(diagram, svg_path), dir.path(), diagram);
}

std::string type_name(size_t i) {
  static const char *const kNames[] = {"CMD_ATTACH", "RSP_ATTACH 1,\"ims\",3,0", "IND_ATTACH", "CMD_WIFIEN",
                                       "RSP_QUERYPCSCF"};
  return kNames[i % std::size(kNames)];
}

std::string time_of(size_t i) {
  char time[32];
  std::snprintf(time, sizeof time, "12-23 21:%02zu:%02zu.%03zu", i / 600 % 60, i / 10 % 60, i % 1000);
  return time;
}

SequenceRow message(size_t i, size_t from, size_t to) {
  SequenceRow row;
  row.time = time_of(i);
  row.from = from;
  row.to = to;
  row.type = row.label = type_name(i);
  return row;
}

// The modem, two processes and a stub, messages every way, failed sends and
// messages without a direction among them, a band and a note now and then.
Diagram processes_and_a_stub(size_t count) {
  static const size_t kPairs[][2] = {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {1, 3}, {3, 2}, {0, 2}};
  Diagram diagram{{{"modem"}, {"pid 812"}, {"pid 900"}, {"socket zu_ipsec", true}}, {}};
  for (size_t i = 0; i < count; ++i) {
    const auto &pair = kPairs[i * 5 % std::size(kPairs)];
    SequenceRow row = message(i, pair[0], pair[1]);
    row.failed = i % 11 == 3;
    row.warned = row.failed;
    if (i % 13 == 5) {
      row.directed = false;
      row.to = row.from;
    }
    diagram.rows.push_back(row);
    if (i % 37 == 20) diagram.rows.push_back({RowKind::kBand, "", 0, 0, true, false, false, "", "a new boot", ""});
    if (i % 41 == 30) diagram.rows.push_back({RowKind::kNote, time_of(i), 0, 0, true, false, false, "", "W (WARNING) x", ""});
  }
  return diagram;
}

Diagram self_messages() {
  Diagram diagram{{{"modem"}, {"pid 812"}}, {}};
  for (size_t i = 0; i < 6; ++i) diagram.rows.push_back(message(i, i % 2, i % 3 == 0 ? i % 2 : 1 - i % 2));
  diagram.rows.back().time.clear();
  return diagram;
}

// Twelve lanes, far apart and side by side, with names and labels far
// longer than a lane is wide.
Diagram twelve_lanes_with_long_texts() {
  Diagram diagram;
  for (size_t i = 0; i < 12; ++i) diagram.lanes.push_back({"pid 1" + std::to_string(i) + std::string(40, 'x'), i == 11});
  const std::string long_label(90, 'L');
  for (size_t i = 0; i < 30; ++i) {
    SequenceRow row = message(i, i % 12, (i * 7 + 3) % 12);
    row.time += std::string(40, '0');
    row.label = long_label + row.label;
    diagram.rows.push_back(row);
  }
  diagram.rows.push_back(message(30, 11, 11));
  diagram.rows.back().label = long_label;
  return diagram;
}

// Texts that are not character data as they stand: XML specials, bytes
// that are not UTF-8, control characters, and multi-byte characters where a
// long text is cut.
Diagram texts_xml_cannot_take_as_they_are() {
  const std::string specials = "a&b<c>\"d'e";
  const std::string broken = "x\x01y\xff\xc0\x80z\xed\xa0\x80\xe0\x80\xaf\xf4\x90\x80\x80";
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += i % 2 ? "\xc3\xa9" : "\xe2\x82\xac";
  Diagram diagram{{{specials}, {broken}, {accents}, {"]]>"}}, {}};
  const std::string *texts[] = {&specials, &broken, &accents};
  for (size_t i = 0; i < 4; ++i) {
    SequenceRow row = message(i, i % 4, (i + 1) % 4);
    row.time = row.label = row.type = row.detail = *texts[i % 3];
    diagram.rows.push_back(row);
  }
  return diagram;
}

struct DrawnCase {
  const char *name;
  Diagram (*diagram)();
};

class SequenceSvgDrawn : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(SequenceSvgDrawn, ShowsEachLaneAndOneMarkPerMessage) { expect_drawn(GetParam().diagram()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceSvgDrawn,
    ::testing::Values(DrawnCase{"FourLanesOverThreeSections", [] { return processes_and_a_stub(250); }},
                      DrawnCase{"SectionFullToTheLast", [] { return processes_and_a_stub(100); }},
                      DrawnCase{"SelfMessages", self_messages},
                      DrawnCase{"TwelveLanesWithLongTexts", twelve_lanes_with_long_texts},
                      DrawnCase{"TextsXmlCannotTakeAsTheyAre", texts_xml_cannot_take_as_they_are}),
    [](const ::testing::TestParamInfo<DrawnCase> &param) { return std::string(param.param.name); });

TEST(SequenceSvgText, EscapesSpecialsAndReplacesWhatXmlCannotHold) {
  TempDir dir;
  Diagram diagram{{{"a&b"}, {"\"q'\""}}, {message(0, 0, 1)}};
  diagram.rows[0].time = "1<2";
  diagram.rows[0].label = "x\x01y\xffz>";
  const std::string svg = svg_of(diagram, dir.path() + "/diagram.svg");
  for (const char *text : {"1&lt;2", ">a&amp;b<", "data-to=\"&quot;q&apos;&quot;\"", ">x\uFFFDy\uFFFDz&gt;<"})
    EXPECT_NE(svg.find(text), std::string::npos) << text << " in\n" << svg;
  EXPECT_EQ(svg.find_first_of(std::string("\x01\xff", 2)), std::string::npos);
}

TEST(SequenceSvgText, TellsWhetherTheFileWasWritten) {
  FILE *full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  const Diagram diagram = processes_and_a_stub(3);
  EXPECT_FALSE(write_sequence_svg(full, diagram.lanes, diagram.rows, SequencePage{}));
  std::fclose(full);

  TempDir dir;
  const std::string empty = svg_of({}, dir.path() + "/empty.svg");
  EXPECT_NE(empty.find("no messages"), std::string::npos) << empty;
  EXPECT_NE(empty.find("</svg>"), std::string::npos) << empty;
}

// The values of attribute in the elements of text that carry it, in order.
std::vector<std::string> attribute_values(const std::string &text, const std::string &attribute) {
  std::vector<std::string> values;
  const std::string key = " " + attribute + "=\"";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
    const size_t start = at + key.size();
    values.push_back(text.substr(start, text.find('"', start) - start));
  }
  return values;
}

// zu log --svg over the sample capture, drawn: the lanes and messages that
// the picture must show are those its data attributes name.
TEST(SequenceSvgOfALog, DrawsWhatItsAttributesSay) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string svg_path = dir.path() + "/capture.svg";
  const std::string command = std::string(ZU_TOOL_PATH) + " log --svg " + svg_path + " " + ZU_SAMPLE_LOG + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string svg = file_text(svg_path);

  Diagram diagram;
  for (const std::string &name : attribute_values(svg, "data-lane"))
    diagram.lanes.push_back({name, svg.find("class=\"lane stub\" data-lane=\"" + name + "\"") != std::string::npos});
  auto lane = [&](const std::string &name) {
    return static_cast<size_t>(std::find_if(diagram.lanes.begin(), diagram.lanes.end(),
                                            [&](const SequenceLane &l) { return l.name == name; }) -
                               diagram.lanes.begin());
  };
  for (size_t at = svg.find("<g class=\"msg"); at != std::string::npos; at = svg.find("<g class=\"msg", at + 1)) {
    const std::string element = svg.substr(at, svg.find('>', at) - at);
    SequenceRow row;
    row.from = lane(attribute_values(element, "data-from").at(0));
    row.to = lane(attribute_values(element, "data-to").at(0));
    row.failed = element.find("msg failed") != std::string::npos;
    row.directed = element.find("data-direction") == std::string::npos;
    diagram.rows.push_back(row);
  }
  ASSERT_EQ(diagram.lanes.size(), 4u);
  ASSERT_EQ(diagram.rows.size(), 10u);
  expect_file_drawn(svg_path, svg, dir.path(), diagram);
}

}  // namespace
}  // namespace zu::test
