/*
 * Returns printer strings by reference, so writes through an index change the struct itself.
 */
#include "core/settings.h"

namespace virn {

std::string& PrinterCodes::operator[](int k) {
  switch (k) {
    case 0: return PrtFormFeed;
    case 1: return PrtCondensedOn;
    case 2: return PrtCondensedOff;
    case 3: return PrtBoldOn;
    case 4: return PrtBoldOff;
    case 5: return PrtUnderlineOn;
    // Also reached by any k outside 0-6, negatives included.
    default: return PrtUnderlineOff;
  }
}

}  // namespace virn
