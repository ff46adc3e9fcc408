#include "logmend/startup_files.h"

#include <array>
#include <string_view>

#include "core/numtext.h"
#include "startup/opener.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

struct LegType {
  std::string_view name;  // 12
  std::string_view code;  // 3
  char letter;
};
constexpr std::array<LegType, 7> kLegTypes = {{
    {"PAX FLIGHT  ", "PAX", 'P'},
    {"PAX FERRY   ", "FER", 'F'},
    {"PERSONAL    ", "PER", 'E'},
    {"MAINT FERRY ", "MNT", 'M'},
    {"CARGO       ", "CAR", 'C'},
    {"TRAINING    ", "TRG", 'T'},
    {"OTHER       ", "OTH", 'O'},
}};
constexpr int kLegTypeLength = 20;

constexpr std::array<std::string_view, 12> kDirectAccounts = {
    "FUEL/OIL",       "LANDING FEES",         "PARKING FEES",          "SERVICE",
    "CATERING",       "TIPS",                 "CREW EXPENSE",          "TRANSPORTATION",
    "AIRCRAFT MAINTENANCE", "EQUIPMENT MAINTENANCE", "ENGINE RESERVE", "MISCELLANEOUS"};
constexpr std::array<std::string_view, 10> kFixedAccounts = {
    "DEPRECIATION", "HANGAR",        "RENTAL FEES", "INSURANCE", "PROPERTY TAXES",
    "SALARIES/BENEFITS", "SUBSCRIPTIONS", "UTILITIES", "TRAINING", "MISCELLANEOUS"};
constexpr int kAccountLength = 25;
constexpr int kAccountNameWidth = 21;

bool empty_record(const std::string& record) {
  return record.empty() || static_cast<unsigned char>(record[0]) < 32;
}

// Reads each record, lets change() make the new one, and writes it back only
// when a byte differs: a refresh that finds nothing to do writes nothing.
template <typename Change>
void refresh_records(Runtime& rt, std::string name, int length, int count, Change change) {
  NumberedFiles& files = *rt.files;
  const int n = files.freefile();
  OPENER(rt, "R", n, name, length, opener_option::kSharedOnNetwork);
  for (int k = 1; k <= count; ++k) {
    files.get(n, k);
    std::string& buffer = files.buffer(n);
    const std::string before = buffer;
    change(k, buffer);
    if (buffer != before) files.put(n, k);
  }
  files.close(n);
}

}  // namespace

void refresh_leg_types(Runtime& rt, const std::string& charged_flags,
                       const std::string& passenger_flags) {
  refresh_records(rt, "legtypes.dat", kLegTypeLength, 7, [&](int k, std::string& record) {
    const LegType& t = kLegTypes[static_cast<size_t>(k - 1)];
    if (empty_record(record)) {
      record = std::string(t.name) + std::string(t.code) + t.letter + "YY  ";
    }
    const auto flag = [k](const std::string& flags) {
      return static_cast<size_t>(k) <= flags.size() && flags[static_cast<size_t>(k - 1)] == '1' ? 'Y'
                                                                                                  : 'N';
    };
    record[16] = flag(charged_flags);
    record[17] = flag(passenger_flags);
  });
}

void refresh_cost_accounts(Runtime& rt) {
  refresh_records(rt, "dir.acx", kAccountLength, 12, [](int k, std::string& record) {
    const bool own = k <= 5 || k == 7 || k == 12;
    if (own || empty_record(record)) {
      record.replace(0, kAccountNameWidth,
                     pad_right(kDirectAccounts[static_cast<size_t>(k - 1)], kAccountNameWidth));
    }
  });
  refresh_records(rt, "fix.acx", kAccountLength, 10, [](int k, std::string& record) {
    if (empty_record(record)) {
      record.replace(0, kAccountNameWidth,
                     pad_right(kFixedAccounts[static_cast<size_t>(k - 1)], kAccountNameWidth));
    }
  });
}

}  // namespace virn::logmend
