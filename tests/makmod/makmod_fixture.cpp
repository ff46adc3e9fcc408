/*
 * Builds the byte images that the MAKMOD tests give the program and compare its files with. Data
 * file and index are made from the same list of types, so entry n of the index belongs to record
 * n. The help library packs its screen images behind a directory of names and positions, with
 * every number written low byte first.
 */
#include "makmod_fixture.h"

#include <cstdint>

#include "core/numtext.h"

namespace virn::test {

std::string type_record(const AircraftType& t) {
  // The fields take 8 + 8 + 30 + 2 + 34 = 82 bytes; line end blanks fill the record.
  std::string r = pad_right(t.faa, 8) + pad_right(t.code, 8) + pad_right(t.description, 30) +
                  pad_right(t.category, 2) + pad_right(t.extra, 34);
  return pad_right(r, 100);
}

std::string type_file(const std::vector<AircraftType>& types) {
  std::string out;
  for (const auto& t : types) out += type_record(t);
  return out;
}

std::string type_index(const std::vector<AircraftType>& types) {
  std::string out;
  for (const auto& t : types) out += pad_right(t.code, 8);
  return out + std::string(8, '\0');
}

namespace {
void word(std::string& out, unsigned w) {
  out += static_cast<char>(w & 0xFF);
  out += static_cast<char>((w >> 8) & 0xFF);
}
void le32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
}  // namespace

std::string marker_image(int row, int col, const std::string& text, int attr) {
  std::string out;
  // Row 13, column 40 skips 999 cells, in runs of 254, 254, 254 and 237.
  int skip = (row - 1) * 80 + (col - 1);
  while (skip > 0) {
    int r = skip > 254 ? 254 : skip;  // FFFFh would end the image
    word(out, 0x00FF | (r << 8));
    word(out, 0x0701);  // transparent
    skip -= r;
  }
  for (unsigned char c : text) word(out, c | (attr << 8));
  word(out, 0xFFFF);
  return out;
}

std::string help_library(const std::vector<std::pair<std::string, std::string>>& screens) {
  std::string dir;
  std::string images;
  // Positions count from 1: ten screens take 16 * 11 = 176 bytes of header and directory, so the
  // first image is at 177.
  uint32_t position = static_cast<uint32_t>(16 * (screens.size() + 1)) + 1;
  std::string head(12, '\0');
  le32(head, static_cast<uint32_t>(screens.size()));
  for (const auto& [name, image] : screens) {
    dir += pad_right(upper(name), 12);
    le32(dir, position);
    images += image;
    position += static_cast<uint32_t>(image.size());
  }
  return head + dir + images;
}

std::string makmod_help_library() {
  std::vector<std::pair<std::string, std::string>> screens;
  screens.push_back({"MAKMOD0.OUT", marker_image(13, 40, "MAKMOD0")});
  for (int i = 1; i <= 9; ++i)
    screens.push_back({"MAKMOD" + std::to_string(i) + ".OUT", marker_image(12, 2, "HELP " + std::to_string(i))});
  return help_library(screens);
}

}  // namespace virn::test
