/*
 * Reads marks back out of a rendered picture by exact colour match, so a blended edge pixel counts
 * as another colour. Lane lines grow column by column, each vertical run joining a line that
 * reached the column to its left. Arrows are collected by flood fill, which also counts the pixels
 * in each column to tell which end has the head. Both searches sort their results top to bottom,
 * then left to right.
 */
#include "diagram_marks.h"

#include <algorithm>
#include <map>

namespace zu::test {
namespace {

// Both rows are inclusive: 4 to 6 is three rows.
struct Run {
  int top;
  int bottom;
};

// The runs of colour down column x, across gaps of up to max_gap rows.
std::vector<Run> column_runs(const Picture &picture, int x, uint32_t colour, int min_length, int max_gap) {
  std::vector<Run> runs;
  auto keep = [&](Run run) {
    // The length includes the bridged gaps: with max_gap 2, rows 0-3 and 6-9 are one run of 10.
    if (run.bottom - run.top + 1 >= min_length) runs.push_back(run);
  };
  Run run{-1, -1};
  for (int y = 0; y < picture.height; ++y) {
    if (picture.at(x, y) != colour) continue;
    if (run.top >= 0 && y - run.bottom - 1 <= max_gap) {
      run.bottom = y;
    } else {
      if (run.top >= 0) keep(run);
      run = {y, y};
    }
  }
  // No later pixel closes the last run of a column, so it is kept here.
  if (run.top >= 0) keep(run);
  return runs;
}

}  // namespace

std::vector<LaneLine> find_lane_lines(const Picture &picture, uint32_t colour, int min_length, int max_gap) {
  struct Line {
    int left, right, top, bottom;
  };
  std::vector<Line> lines;
  for (int x = 0; x < picture.width; ++x) {
    for (const Run &run : column_runs(picture, x, colour, min_length, max_gap)) {
      // A line already widened in this column has right equal to x, so a second run beside it
      // starts a line of its own.
      auto beside = std::find_if(lines.begin(), lines.end(), [&](const Line &line) {
        return line.right == x - 1 && run.top <= line.bottom && line.top <= run.bottom;
      });
      if (beside == lines.end()) {
        lines.push_back({x, x, run.top, run.bottom});
      } else {
        *beside = {beside->left, x, std::min(beside->top, run.top), std::max(beside->bottom, run.bottom)};
      }
    }
  }
  std::vector<LaneLine> found;
  // The + 1 rounds an even width's middle to the right: columns 4 and 5 give 5.
  for (const Line &line : lines) found.push_back({(line.left + line.right + 1) / 2, line.top, line.bottom});
  std::sort(found.begin(), found.end(),
            [](const LaneLine &a, const LaneLine &b) { return a.top != b.top ? a.top < b.top : a.x < b.x; });
  return found;
}

std::vector<ArrowMark> find_arrows(const Picture &picture, uint32_t colour, int min_pixels) {
  std::vector<bool> seen(static_cast<size_t>(picture.width) * picture.height);
  auto index = [&](int x, int y) { return static_cast<size_t>(y) * picture.width + x; };
  std::vector<ArrowMark> marks;
  std::vector<std::pair<int, int>> pending;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (seen[index(x, y)] || picture.at(x, y) != colour) continue;
      seen[index(x, y)] = true;
      pending.assign(1, {x, y});
      std::map<int, int> column_heights;
      ArrowMark mark{x, x, y, y, false};
      int pixels = 0;
      while (!pending.empty()) {
        const auto [px, py] = pending.back();
        pending.pop_back();
        ++pixels;
        ++column_heights[px];
        mark = {std::min(mark.left, px), std::max(mark.right, px), std::min(mark.top, py), std::max(mark.bottom, py),
                false};
        for (int ny = std::max(py - 1, 0); ny <= std::min(py + 1, picture.height - 1); ++ny) {
          for (int nx = std::max(px - 1, 0); nx <= std::min(px + 1, picture.width - 1); ++nx) {
            if (seen[index(nx, ny)] || picture.at(nx, ny) != colour) continue;
            // Marked when queued, not when taken out, so a pixel with several neighbours in the
            // mark is counted once.
            seen[index(nx, ny)] = true;
            pending.push_back({nx, ny});
          }
        }
      }
      if (pixels < min_pixels) continue;
      const auto tallest = std::max_element(column_heights.begin(), column_heights.end(),
                                            [](auto &a, auto &b) { return a.second < b.second; });
      // Doubling avoids halves: from left 10 to right 20, a tallest column at 16 gives 32 > 30, a
      // head on the right. A tallest column in the exact middle counts as left.
      mark.head_right = tallest->first * 2 > mark.left + mark.right;
      marks.push_back(mark);
    }
  }
  std::sort(marks.begin(), marks.end(),
            [](const ArrowMark &a, const ArrowMark &b) { return a.top != b.top ? a.top < b.top : a.left < b.left; });
  return marks;
}

}  // namespace zu::test
