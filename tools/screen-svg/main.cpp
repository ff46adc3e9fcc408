// virn-screen-svg [--title TEXT] DUMP [PICTURE.svg]: a screen dump as an SVG picture.
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "screen-svg/screen_svg.h"

namespace {

// Converts one screen dump to SVG: the dump is read whole, checked by parse_dump, drawn by
// render_svg, and sent to standard output or a named file. Wrong usage ends with status 2, a
// failed read, parse or write with 1.
constexpr const char* kUsage =
    "Usage: virn-screen-svg [--title TEXT] DUMP [PICTURE.svg]\n"
    "Draws the screen dump DUMP (the file a program writes when VIRN_SCREEN_DUMP\n"
    "is set) as an SVG picture in the PC's sixteen colours, blinking text shown\n"
    "steady. Without PICTURE.svg the picture goes to standard output. TEXT becomes\n"
    "the picture's title (what viewers show as its name and screen readers read).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::cout << kUsage;
    return 0;
  }
  std::string title;
  // The title is accepted only in front of the file names. Skipping two arguments makes argv[1]
  // the dump and argv[2] the picture, with or without a title.
  if (argc >= 3 && std::strcmp(argv[1], "--title") == 0) {
    title = argv[2];
    argc -= 2;
    argv += 2;
  }
  if (argc < 2 || argc > 3) {
    std::cerr << kUsage;
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "virn-screen-svg: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  virn::pictures::ScreenImage image;
  std::string error;
  if (!virn::pictures::parse_dump(text.str(), image, error)) {
    std::cerr << "virn-screen-svg: " << argv[1] << ": " << error << "\n";
    return 1;
  }
  const std::string svg = virn::pictures::render_svg(image, title);
  if (argc == 2) {
    std::cout << svg;
    return std::cout.good() ? 0 : 1;
  }
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << svg;
  out.close();
  // One test covers opening, writing and the flush in close, since a stream that failed stays
  // failed.
  if (!out) {
    std::cerr << "virn-screen-svg: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
