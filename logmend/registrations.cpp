#include "logmend/registrations.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "tables/code_tables.h"
#include "virn/platform/dos_names.h"

namespace virn::logmend {

namespace {

// The suite's files an aircraft's names could coincide with (upper case).
constexpr std::array<std::string_view, 10> kSuiteFiles = {
    "AIRCRAFT.DAT", "AIRPORTS.DAT", "PASSEN.DAT",   "CREW.DAT",     "MAKMOD.DAT",
    "SIFL.DAT",     "LEGTYPES.DAT", "STDCHARG.DAT", "CHGRATES.DAT", "COMPANY"};
constexpr std::size_t kNobody = std::numeric_limits<std::size_t>::max();

// A crew member's type file: crew ID + "TYP2.DAT".
constexpr std::string_view kCrewFileTail = "TYP2.DAT";

// An empty text also counts as filler, since the loop then finds nothing to object to.
bool is_filler_text(std::string_view r) {
  for (char c : r) {
    if (c != aircraft::kFiller && c != ' ') return false;
  }
  return true;
}

bool safe_names(const std::string& r, const AircraftFiles& files) {
  if (r.size() > std::size_t(aircraft::kRegistration.width) || !plain_name_part(r)) return false;
  for (char c : r) {
    // The cast matters where char is signed: bytes from 128 up would be negative there and slip
    // through the comparison.
    if (static_cast<unsigned char>(c) >= 127) return false;  // no 8.3 host name holds it
  }
  for (const std::string* name : files.all()) {
    // The complete file names are tested, not just the registration, because a device name is
    // recognised even with an extension.
    if (!device_name(*name).empty()) return false;
  }
  return true;
}

std::vector<std::string> upper_names(const AircraftFiles& files) {
  std::vector<std::string> names;
  // DOS names ignore case, so N123a.dat and N123A.dat must compare as equal.
  for (const std::string* name : files.all()) names.push_back(dos_upper(*name));
  return names;
}

std::string suite_clash(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    for (std::string_view suite : kSuiteFiles) {
      if (name == suite) return std::string(suite);
    }
    // The size test asks for at least one character before the tail, as a crew ID would supply.
    // The name itself is returned, because no fixed suite file can be named.
    if (name.size() > kCrewFileTail.size() && name.ends_with(kCrewFileTail)) return name;
  }
  return {};
}

// Control bytes of a refused registration are not sent to the terminal.
std::string shown(std::string_view r) {
  std::string s(r);
  for (char& c : s) {
    // Without the cast, bytes above 127 could count as less than 32 where char is signed and be
    // replaced too.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = '?';
  }
  return s;
}

}  // namespace

std::string RegistrationVerdict::message() const {
  switch (kind) {
    case kUnsafe:
      return "AIRCRAFT " + shown(registration) + " SKIPPED: ITS FILE NAMES ARE NOT SAFE";
    case kClash:
      return "AIRCRAFT " + shown(registration) + " SKIPPED: ITS FILES CLASH WITH " + shown(clashes_with);
    default:
      return {};
  }
}

std::vector<RegistrationVerdict> check_registrations(const std::vector<std::string>& registrations) {
  std::vector<RegistrationVerdict> verdicts(registrations.size());
  std::vector<std::vector<std::string>> names(registrations.size());
  for (std::size_t i = 0; i < registrations.size(); ++i) {
    RegistrationVerdict& v = verdicts[i];
    v.registration = trim(registrations[i]);
    if (is_filler_text(v.registration)) {
      v.kind = RegistrationVerdict::kNone;
      continue;
    }
    const AircraftFiles files = aircraft_files(v.registration);
    if (!safe_names(v.registration, files)) {
      v.kind = RegistrationVerdict::kUnsafe;
      continue;
    }
    names[i] = upper_names(files);
    if (std::string suite = suite_clash(names[i]); !suite.empty()) {
      v.kind = RegistrationVerdict::kClash;
      v.clashes_with = suite;
    }
  }
  // Every file name, with the first aircraft (in list order) that has it and
  // the first one of another registration: the aircraft an aircraft clashes
  // with is the first other one that shares any of its names.
  struct Owners {
    std::size_t first = kNobody;
    std::size_t other = kNobody;  // the first whose registration differs from first's
  };
  std::unordered_map<std::string, Owners> owners;
  for (std::size_t j = 0; j < registrations.size(); ++j) {
    for (const std::string& name : names[j]) {
      Owners& o = owners[name];
      if (o.first == kNobody) {
        o.first = j;
      } else if (o.other == kNobody && verdicts[j].registration != verdicts[o.first].registration) {
        o.other = j;
      }
    }
  }
  for (std::size_t i = 0; i < registrations.size(); ++i) {
    if (verdicts[i].kind != RegistrationVerdict::kSafe && verdicts[i].kind != RegistrationVerdict::kClash)
      continue;
    if (!verdicts[i].clashes_with.empty()) continue;  // a suite file already
    std::size_t clash = kNobody;
    for (const std::string& name : names[i]) {
      const Owners& o = owners.at(name);
      const std::size_t j = verdicts[o.first].registration != verdicts[i].registration ? o.first : o.other;
      clash = std::min(clash, j);
    }
    if (clash != kNobody) {
      verdicts[i].kind = RegistrationVerdict::kClash;
      verdicts[i].clashes_with = verdicts[clash].registration;
    }
  }
  return verdicts;
}

}  // namespace virn::logmend
