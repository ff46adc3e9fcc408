/*
 * Fills the shared settings at start-up and refuses the run when security is on and no signed-on
 * user is found. The order in SETCOLOR matters: COMPANY supplies the port letters that choose the
 * printer device, the device chooses the printer codes, and the security flag from COMPANY decides
 * the sign-on check at the end. The currency defaults are set before COMPANY is read, so they
 * stand when it has no currency record. Words on the command line are applied after the values
 * they override.
 */
#include "startup/setcolor.h"

#include "core/numtext.h"
#include "dates/dates.h"
#include "input/keys.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "startup/prtcodes.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/settings.h"
#include "virn/platform/signon.h"

namespace virn {

const std::array<uint8_t, kColourRoles> kMonoColours = {
    0x70, 0x07, 0x0F, 0x0F, 0x70, 0x0F, 0x70, 0x8F, 0x70,
    0x07, 0x0F, 0x0F, 0x07, 0x70, 0x0F, 0x07, 0x0F,
};
const std::array<uint8_t, kColourRoles> kColourColours = {
    0x1F, 0x02, 0x4F, 0x0E, 0x1E, 0x0D, 0x1F, 0x84, 0x1E,
    0x0E, 0x06, 0x0E, 0x0B, 0x0C, 0x0E, 0x03, 0x07,
};

void MONOSET(Runtime& rt) {
  rt.settings.colours = kMonoColours;
  SCHEME(rt, 1);
}

void COLORSET(Runtime& rt) {
  rt.settings.colours = kColourColours;
  SCHEME(rt, 0);
}

namespace {

// The configuration files are opened through the opener as record files,
// shared always, on file number 1, and closed again at once.
constexpr int kConfigFile = 1;

std::string byte_at(const std::string& record, int position) { return record.substr(position - 1, 1); }

bool tail_has(const Runtime& rt, const char* word) {
  return rt.settings.CommandTail.find(word) != std::string::npos;
}

void read_netprint(Runtime& rt, std::string& suffix) {
  if (!open_startup_file(rt, kConfigFile, "NETPRINT.SYS", 3)) return;
  if (rt.files->lof(kConfigFile) > 0) {
    rt.files->get(kConfigFile, 1);
    if (upper(rt.files->buffer(kConfigFile)) == "/D:") suffix = ":";
  }
  rt.files->close(kConfigFile);
}

void read_company(Runtime& rt) {
  SharedSettings& s = rt.settings;
  NumberedFiles& f = *rt.files;
  // A COMPANY that cannot be made reads as NUL bytes, as an empty one does.
  const bool open = open_startup_file(rt, kConfigFile, "COMPANY", 80);
  std::string rec(80, '\0');
  if (open) {
    f.get(kConfigFile, 1);
    rec = f.buffer(kConfigFile);
  }

  s.PortLetters = rec.substr(59, 8);
  s.SecurityFlag = byte_at(rec, 68);
  if (byte_at(rec, 69) == "N") {
    s.NetworkFlag = "N";
    OPENMODE(rt, 0x42);
  } else {
    s.NetworkFlag.clear();
  }
  s.ChangeLogFlag = byte_at(rec, 70);
  s.DateStyle = byte_at(rec, 80);
  if (tail_has(rt, "EURO")) s.DateStyle = "E";

  s.FieldLeft = 0xDD;
  s.FieldRight = 0xDE;
  s.InputColour = 0x70;
  std::string marks = rec.substr(76, 3);
  // Three blanks, NULs or end-of-file bytes (1A hex) count as nothing entered, and the defaults
  // above stay.
  if (marks != "   " && marks != std::string(3, '\0') && marks != std::string(3, '\x1A')) {
    auto b77 = static_cast<uint8_t>(rec[76]), b78 = static_cast<uint8_t>(rec[77]),
         b79 = static_cast<uint8_t>(rec[78]);
    if (b79 != 0) s.FieldLeft = b77;
    if (b78 != 0) s.FieldRight = b78;
    if (b79 >= 1 && b79 <= 142) s.InputColour = b79;
  }

  // The currency record is read only when the file holds more than 13 records.
  if (open && static_cast<double>(f.lof(kConfigFile)) / 80.0 > 13.0) {
    // A length of 1040 bytes is exactly 13 records and is not enough; at 1041 record 14 has begun.
    f.get(kConfigFile, 14);
    const std::string cur = f.buffer(kConfigFile);
    // Without this marker byte the decimal point and the decimals keep the defaults SETCOLOR has
    // set.
    if (static_cast<uint8_t>(cur[0]) == 0xFF) {
      auto point = static_cast<uint8_t>(cur[77]);
      s.DecimalPoint = point < 0x20 ? "." : cur.substr(77, 1);
      auto digit = static_cast<uint8_t>(cur[76]);
      // A digit 3 gives 3 decimals, or -3 with an N in the byte before it; a value outside 0 to 5,
      // or a blank or control byte, gives 2.
      int v = static_cast<int>(val(cur.substr(76, 1)));
      if (v < 0 || v > 5 || digit <= 0x20) {
        s.MoneyDecimals = 2;
      } else if (cur[75] == 'N' && v >= 1 && v <= 5) {
        s.MoneyDecimals = -v;
      } else {
        s.MoneyDecimals = v;
      }
    }
  }
  if (open) f.close(kConfigFile);
}

// The menu program hands over the signed-on user; without one, an
// installation with security on refuses to run.
void check_signon(Runtime& rt) {
  if (rt.settings.SecurityFlag != "S" || rt.settings.UserLevel != 0) return;
  std::optional<SignOnRecord> user;
  if (rt.platform && !rt.platform->signon_file.empty()) user = read_signon(rt.platform->signon_file);
  if (user && user->bytes[SignOnRecord::kCheckOffset] == 0) {
    rt.settings.UserLevel = user->bytes[SignOnRecord::kLevelOffset];
    return;
  }
  rt.display.clear(0x07);
  PRINTAT(rt, 1, 1, 0x07, "INVALID VIRN ACCESS!");
  rt.display.keep_rows_at_end(1, 1);
  ANYKEY(rt);
  if (rt.files) rt.files->close_all();
  throw ProgramExit(exit_status::kRefusedSignOn, "INVALID VIRN ACCESS!");
}

}  // namespace

void SETCOLOR(Runtime& rt) {
  SharedSettings& s = rt.settings;
  std::string suffix;
  read_netprint(rt, suffix);
  s.DecimalPoint = ".";
  s.MoneyDecimals = 2;
  read_company(rt);
  TODAY(rt);
  if (tail_has(rt, "/DEV=:")) suffix = ":";
  if (s.PrinterDevice.empty()) {
    // Only the first four port letters count: 1D11 has its D at position 2 and gives LPT2, while
    // no D at all gives LPT1.
    long n = instr(left(s.PortLetters, 4), "D");
    s.PrinterDevice = (n > 0 ? "LPT" + std::to_string(n) : std::string("LPT1")) + suffix;
  }
  PRTCODES(rt, kConfigFile);
  // Bits 4 and 5 of the equipment word hold the initial video mode: 33 gives 33 / 16 = 2, colour,
  // and 48 gives 3, monochrome.
  int v = (EQUIP(rt) % 64) / 16;
  if (v == 1 || v == 2)
    COLORSET(rt);
  else
    MONOSET(rt);
  // Comes after the hardware test so that the word on the command line wins.
  if (tail_has(rt, "MONO")) MONOSET(rt);
  SCRSAVE(rt);
  check_signon(rt);
}

void program_startup(Runtime& rt, const StartValues& start) {
  // Must be set before SETCOLOR: a level other than 0 makes check_signon let the run pass without
  // reading the sign-on file.
  rt.settings.UserLevel = start.user_level;
  serve_hot_keys_in_pauses(rt);
  SETCOLOR(rt);
  DRAWBOX(rt, 0, start.popup_buffer, 0, 0, 0, 0, 0, 0, 0, 0, "");
}

}  // namespace virn
