// Feeds the start-up configuration readers arbitrary COMPANY, NETPRINT.SYS,
// PRTCODES.* and sign-on files.
//
// Input layout:
//   byte 0      bit 0: "MONO" in the command tail, bit 1: "EURO", bit 2:
//               "/DEV=:"; bit 3: NETPRINT.SYS is there; bit 4: the printer-
//               code file is there (under every port's name); bits 5-6: the
//               sign-on file (0 a regular file of mode 0600, 1 one that its
//               group may write, 2 none, 3 a symbolic link to a 0600 file);
//               bit 7: the program presets the user level (signed on already)
//   bytes 1-2   length of COMPANY (little-endian), byte 3 of NETPRINT.SYS,
//   bytes 4-5   of the printer-code file; each cut to what is left
//   then        COMPANY, NETPRINT.SYS, the printer-code file, and the rest
//               is the sign-on file.
// The sign-on reader is checked against the hand-off rule: a record comes
// back, byte for byte, exactly when the file is a regular 0600 file of this
// user holding 41 bytes whose check byte is 0 and level at least 1. The
// shared start-up then runs over the same files: it either refuses the run
// with "INVALID VIRN ACCESS!" where security is on and nobody is signed on,
// or ends with every setting inside what the programs can use and the
// configuration file closed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "fuzz_folder.h"
#include "core/runtime.h"
#include "startup/setcolor.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/exit.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/recording.h"
#include "virn/platform/settings.h"
#include "virn/platform/signon.h"

namespace {

constexpr int kKeys = 4;  // key waits a start-up may make

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("startup");
  return f;
}

// What the hand-off rule lets through for the file as written.
std::optional<virn::SignOnRecord> expected_signon(int kind, const uint8_t* bytes, size_t n) {
  if (kind != 0 || n != virn::SignOnRecord::kSize) return std::nullopt;
  if (bytes[virn::SignOnRecord::kCheckOffset] != 0 || bytes[virn::SignOnRecord::kLevelOffset] < 1)
    return std::nullopt;
  virn::SignOnRecord r;
  std::copy(bytes, bytes + n, r.bytes.begin());
  return r;
}

bool printer_device_ok(const std::string& d) {
  if (d.size() != 4 && d.size() != 5) return false;
  if (d.compare(0, 3, "LPT") != 0 || d[3] < '1' || d[3] > '4') return false;
  return d.size() == 4 || d[4] == ':';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  using namespace virn;
  virn::fuzz::FuzzFolder& f = folder();
  f.empty();

  const uint8_t flags = data[0];
  const bool mono = flags & 1, euro = flags & 2, dev = flags & 4, netprint = flags & 8,
             prtcodes = flags & 16, preset = flags & 128;
  const int signon_kind = (flags >> 5) & 3;

  size_t pos = 6;
  auto part = [&](size_t want) {
    const size_t n = std::min(want, size - pos);
    const uint8_t* p = data + pos;
    pos += n;
    return std::make_pair(p, n);
  };
  const auto company = part(data[1] | (data[2] << 8));
  const auto net = part(data[3]);
  const auto codes = part(data[4] | (data[5] << 8));
  const auto signon = part(size - pos);

  f.write("COMPANY", company.first, company.second);
  if (netprint) f.write("NETPRINT.SYS", net.first, net.second);
  if (prtcodes)
    for (const char* name : {"PRTCODES", "PRTCODES.2", "PRTCODES.3", "PRTCODES.4"})
      f.write(name, codes.first, codes.second);

  PlatformSettings platform;
  platform.signon_file = f.path + "/SIGNON";
  if (signon_kind == 0 || signon_kind == 1) {
    f.write("SIGNON", signon.first, signon.second, signon_kind == 0 ? 0600 : 0620);
  } else if (signon_kind == 3) {
    f.write("SIGNON.REC", signon.first, signon.second, 0600);
    if (symlink((f.path + "/SIGNON.REC").c_str(), platform.signon_file.c_str()) != 0) std::abort();
  }

  const std::optional<SignOnRecord> want = expected_signon(signon_kind, signon.first, signon.second);
  const std::optional<SignOnRecord> got = read_signon(platform.signon_file);
  if (want.has_value() != got.has_value()) __builtin_trap();
  if (got && got->bytes != want->bytes) __builtin_trap();

  Display display;
  std::vector<ScriptedKey> keys(kKeys, ScriptedKey{key::kEsc});
  ScriptKeySource key_source{keys};
  RecordingSpeaker speaker;
  FixedClock clock{DateTime{2026, 12, 23, 10, 30, 0, 0}};
  Runtime rt{display, key_source, speaker, clock};
  NumberedFiles files{f.dos};
  rt.dos = &f.dos;
  rt.drives = &f.drives;
  rt.files = &files;
  rt.printers = &f.printers;
  rt.platform = &platform;
  rt.settings.CommandTail = std::string(mono ? "MONO " : "") + (euro ? "EURO " : "") + (dev ? "/DEV=:" : "");

  // Security is byte 68 of COMPANY's first record.
  const bool security = company.second >= 68 && company.first[67] == 'S';
  const bool refused = security && !preset && !got.has_value();
  try {
    program_startup(rt, StartValues{.user_level = preset ? 1 : 0});
  } catch (const ProgramExit& e) {
    if (e.status() != exit_status::kRefusedSignOn || !refused) __builtin_trap();
    if (display.row_text(1).compare(0, 20, "INVALID VIRN ACCESS!") != 0) __builtin_trap();
    if (files.is_open(1)) __builtin_trap();
    return 0;
  }
  if (refused) __builtin_trap();

  const SharedSettings& s = rt.settings;
  if (security && !preset && s.UserLevel != got->level()) __builtin_trap();
  if (s.colours != kMonoColours && s.colours != kColourColours) __builtin_trap();
  if (mono && s.colours != kMonoColours) __builtin_trap();
  if (s.DecimalPoint.size() != 1 || s.MoneyDecimals < -5 || s.MoneyDecimals > 5) __builtin_trap();
  if (s.InputColour < 1 || s.InputColour > 142) __builtin_trap();
  if (!printer_device_ok(s.PrinterDevice)) __builtin_trap();
  if (dev && s.PrinterDevice.back() != ':') __builtin_trap();
  for (int k = 0; k <= 6; ++k) {
    const std::string& code = rt.printer[k];
    if (code.size() > 80 || code.find('\0') != std::string::npos) __builtin_trap();
  }
  if (files.is_open(1)) __builtin_trap();
  files.close_all();
  return 0;
}
