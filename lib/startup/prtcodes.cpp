/*
 * Loads the control strings for the current printer port and asks whether the printer is ready.
 * The defaults are set first, so a code file that is absent, empty or partly filled replaces only
 * what it gives. When the question is answered with a port digit, the device name in the settings
 * changes and the codes are loaded again for it.
 */
#include "startup/prtcodes.h"

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

void set_defaults(PrinterCodes& p) {
  p.PrtFormFeed = "\x0C";
  p.PrtCondensedOn = "\x0F";
  p.PrtCondensedOff = "\x12";
  p.PrtBoldOn = "\x1B" "E";
  p.PrtBoldOff = "\x1B" "F";
  p.PrtUnderlineOn = "\x1B" "-1";
  p.PrtUnderlineOff = "\x1B" "-0";
}

}  // namespace

void PRTCODES(Runtime& rt, int f) {
  const std::string& device = rt.settings.PrinterDevice;
  std::string digit;
  // LPT2: gives the character before the colon and LPT2 the last one, so both read PRTCODES.2.
  size_t colon = device.find(':');
  if (colon != std::string::npos) {
    if (colon > 0) digit = device.substr(colon - 1, 1);
  } else if (!device.empty()) {
    digit = device.substr(device.size() - 1);
  }
  if (digit == "1") digit.clear();

  set_defaults(rt.printer);
  if (!open_startup_file(rt, f, "PRTCODES." + digit, 80)) return;
  NumberedFiles& files = *rt.files;
  if (files.lof(f) > 0) {
    for (int k = 0; k <= 6; ++k) {
      files.get(f, k + 1);
      std::string rec = files.buffer(f);
      // A leading NUL marks a code not given, and its default stays.
      if (rec[0] == '\0') continue;
      rec = rtrim(rec);
      size_t nul = rec.find('\0');
      if (nul != std::string::npos) rec.resize(nul);
      rt.printer[k] = rec;
    }
  }
  files.close(f);
}

void CHKPRT(Runtime& rt, int row, int attr, int f, std::string& answer) {
  std::string question = "PRINTER READY ? (Enter Y=Yes, N=No";
  std::string allowed = "YN";
  const std::string& device = rt.settings.PrinterDevice;
  int current = static_cast<int>(val(right(device, 1)));
  for (int i = 1; i <= 4; ++i) {
    std::string letter = mid(rt.settings.PortLetters, i, 1);
    if ((letter == "D" || letter == "1") && i != current) {
      question += ", " + std::to_string(i) + "=LPT" + std::to_string(i);
      allowed += std::to_string(i);
    }
  }
  question += ") : ";
  PRINTAT(rt, row, 1, attr, pad_right(question, 80));
  answer = INCHAR(rt, row, static_cast<int>(question.size()), allowed);
  if (answer >= "1" && answer <= "4" && answer.size() == 1) {
    // Index 3 is the digit in LPT1; it must change before PRTCODES, which picks its file by the
    // device name.
    if (rt.settings.PrinterDevice.size() >= 4) rt.settings.PrinterDevice[3] = answer[0];
    PRTCODES(rt, f);
    answer = "Y";
  }
}

}  // namespace virn
