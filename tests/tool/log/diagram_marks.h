// What a picture of a sequence diagram holds, read by colour: the vertical
// lane lines, and the arrows, each a shaft with its head.
#pragma once

#include <cstdint>
#include <vector>

#include "svg_render.h"

namespace zu::test {

// A vertical line, a few pixels wide, from row top to row bottom.
struct LaneLine {
  int x;  // its middle
  int top;
  int bottom;
};

// One connected mark of the arrow colour, in its bounding box.
struct ArrowMark {
  int left;
  int right;
  int top;
  int bottom;
  bool head_right;  // its right end is taller than its left: the head is there
};

// The lines of colour at least min_length rows long. A line may be broken
// by up to max_gap rows of other colours where something crosses it.
std::vector<LaneLine> find_lane_lines(const Picture &picture, uint32_t colour, int min_length, int max_gap);

// The marks of colour (8-connected pixels of exactly that colour), top to
// bottom; marks of fewer than min_pixels are specks and left out.
std::vector<ArrowMark> find_arrows(const Picture &picture, uint32_t colour, int min_pixels);

}  // namespace zu::test
