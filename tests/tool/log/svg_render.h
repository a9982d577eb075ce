// A page as a person sees it: an SVG file drawn by headless Chromium into
// pixels, or an HTML page loaded with its scripts run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zu::test {

// Rows of RGB pixels, top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  // The colour at (x, y) as 0xRRGGBB.
  uint32_t at(int x, int y) const {
    const uint8_t *p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return static_cast<uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
  }
};

// Draws the SVG file svg_path in a window of width x height pixels at one
// pixel per unit. Chromium runs with its profile, home and screenshot in
// work_dir, which must exist, and is killed if it has not finished in two
// minutes. false, with the reason and Chromium's output in error, when no
// picture came of it.
bool render_svg(const std::string &svg_path, int width, int height, const std::string &work_dir, Picture &picture,
                std::string &error);

// Loads url in headless Chromium, with the page's scripts run, and gives the
// document as it then stands (as HTML) in dom. Chromium runs in work_dir as
// for render_svg. false, with the reason in error, when it gave none.
bool dump_dom(const std::string &url, const std::string &work_dir, std::string &dom, std::string &error);

}  // namespace zu::test
