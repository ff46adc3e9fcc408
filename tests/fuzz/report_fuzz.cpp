// The report's readers over arbitrary flight-log bytes: the tables and an
// aircraft's logsheet, companion, purpose and department files from the
// input (every aircraft of the table gets the same ones), the figures read
// and both reports laid out, printed and written as CSV. Nothing may crash,
// loop or grow beyond what the input holds.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "report/figures.h"
#include "report/layout.h"

namespace {

using virn::report::FolderFiles;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

bool ends_with(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class InputFolder : public FolderFiles {
 public:
  std::map<std::string, std::string> files;  // by role
  Result read(std::string_view name, std::string* bytes, std::string*) override {
    const std::string n = upper(name);
    std::string role = n;
    if (n != "AIRCRAFT.DAT" && n != "PASSEN.DAT" && n != "COMPANY") {
      if (ends_with(n, ".PUR")) role = "purpose";
      else if (ends_with(n, "X.DAT") || ends_with(n, ".XDA")) role = "companion";
      else if (ends_with(n, "D.DAT") || ends_with(n, ".DDA")) role = "department";
      else role = "logsheet";
    }
    auto found = files.find(role);
    if (found == files.end()) return kMissing;
    *bytes = found->second;
    return kRead;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kRoles[] = {"AIRCRAFT.DAT", "PASSEN.DAT", "COMPANY", "logsheet", "companion", "purpose",
                                       "department"};
  constexpr size_t kFiles = sizeof kRoles / sizeof kRoles[0];
  if (size < 1 + 2 * kFiles) return 0;
  const uint8_t option = data[0];
  InputFolder folder;
  size_t at = 1 + 2 * kFiles;
  for (size_t k = 0; k < kFiles; ++k) {
    const size_t want = size_t(data[1 + 2 * k] | (data[2 + 2 * k] << 8));
    const size_t n = std::min(want, size - at);
    // A file whose length is 0xFFFF is missing.
    if (want != 0xFFFF) folder.files[kRoles[k]] = std::string(reinterpret_cast<const char*>(data + at), n);
    at += n;
  }
  // Option bit 0: one aircraft N1 instead of the input's table, so that the
  // fuzzer reaches the flight log from short inputs.
  if (option & 1) {
    std::string aircraft(200, ' ');
    aircraft.replace(0, 2, "N1");
    folder.files["AIRCRAFT.DAT"] = aircraft;
  }
  // Option bits 1-7: the span of months, from one month to many years.
  const int first = 2026 * 100 + 1 - (option >> 5) * 100;
  const int last = 2026 * 100 + 1 + ((option >> 1) & 15);
  const virn::report::MonthSpan months{first, last % 100 > 12 ? (last / 100) * 100 + 12 : last};

  virn::report::Figures figures;
  std::string failed;
  if (!virn::report::read_figures(folder, months, &figures, &failed)) return 0;
  for (virn::report::Kind kind : {virn::report::Kind::kSifl, virn::report::Kind::kCharges}) {
    const virn::report::Request request{kind, months};
    const virn::report::Pages pages = virn::report::report_pages(figures, request);
    for (const auto& page : pages.pages)
      for (const std::string& line : page)
        if (line.size() > size_t(virn::report::kLineWidth) || line.find_first_of("\r\n\f\x1b") != std::string::npos)
          __builtin_trap();  // a line the printer would act on
    (void)virn::report::printer_bytes(pages);
    (void)virn::report::report_csv(figures, request);
    (void)virn::report::figures_missing(figures, request);
  }
  return 0;
}
