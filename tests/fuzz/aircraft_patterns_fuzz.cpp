// Feeds the flight log's pattern maker an arbitrary AIRCRAFT.DAT, as any
// program of the suite (or a damaged disk) may leave one.
//
// Besides the sanitizers' checks: at most 19 patterns; every pattern is a
// registration of plain name characters followed by ".*" (8 long) or "*.*",
// so no pattern can reach beyond the data folder or match every file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "saverest/catalogue.h"
#include "virn/platform/dos_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto patterns = virn::saverest::flight_log_patterns(bytes);
  if (patterns.size() > 19) std::abort();
  for (const auto& p : patterns) {
    if (!p.prefix.empty()) std::abort();
    const std::string& text = p.pattern;
    const bool long_form = text.size() > 2 && text.compare(text.size() - 2, 2, ".*") == 0 &&
                           text.compare(text.size() - 3, 3, "*.*") != 0;
    const std::string registration = text.substr(0, text.size() - (long_form ? 2 : 3));
    if (registration.empty() || registration.size() > 8) std::abort();
    if (long_form != (registration.size() == 8)) std::abort();
    for (char c : registration)
      if (c == '*' || c == '?' || c == '.' || c == ' ' || !virn::is_plain_dos_name(std::string("X") + c)) std::abort();
  }
  return 0;
}
