// Printer codes per printer port, and the "printer ready?" question.
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn {

// Sets the seven printer codes to their defaults, then takes any that the
// printer-code file of the current printer device ("PRTCODES." + port digit,
// no digit for port 1) gives. Opens the file as file_number.
void PRTCODES(Runtime& rt, int file_number);

// Asks on row whether the printer is ready, offering the other enabled
// parallel ports; a port digit switches the printer and answers "Y".
// answer: "Y" or "N".
void CHKPRT(Runtime& rt, int row, int attr, int file_number, std::string& answer);

}  // namespace virn
