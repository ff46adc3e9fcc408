// LOGMEND: which aircraft of a work list may be worked on. An aircraft's
// files are named from its registration (formats.h), a text taken from the
// data: a registration that is no plain DOS name part, or a device name
// ("LPT1.dat" is the printer), would reach files outside the aircraft's own;
// one whose files coincide with another aircraft's or a suite file's (N123's
// accumulation file N123a.dat is N123A's logsheet file) would mix them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace virn::logmend {

struct RegistrationVerdict {
  enum Kind {
    kSafe,
    kNone,    // empty or a filler: not an aircraft, skipped without a word
    kUnsafe,  // its names are no plain DOS names
    kClash,   // its files are another aircraft's or a suite file
  };
  Kind kind = kSafe;
  std::string registration;  // trimmed
  std::string clashes_with;  // the other registration or the suite file
  // The failure message of a skipped aircraft ("" for kSafe and kNone).
  std::string message() const;
};

// The verdict for each registration of the work list, in order. Only names
// are compared: no file is opened or created. Registrations that are equal
// as stored name the same aircraft and do not clash with each other.
std::vector<RegistrationVerdict> check_registrations(const std::vector<std::string>& registrations);

}  // namespace virn::logmend
