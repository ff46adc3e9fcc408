/*
 * Brings the shared leg type and account name files up to date at start-up. Both public functions
 * hand refresh_records a file and a callback that edits one record in its buffer; refresh_records
 * does the opening, reading, comparing, writing and closing. Records are numbered from 1, while
 * the flag strings and name tables are indexed from 0, hence the k - 1.
 */
#include "logmend/startup_files.h"


#include "core/numtext.h"
#include "logmend/formats.h"
#include "startup/opener.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

// A record of blanks is not empty, since a blank is 32. The cast keeps bytes from 128 up from
// counting as negative and so as empty.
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
    // Has to be a copy: change() edits the buffer itself, so a reference would never differ.
    const std::string before = buffer;
    change(k, buffer);
    if (buffer != before) files.put(n, k);
  }
  files.close(n);
}

}  // namespace

void refresh_leg_types(Runtime& rt, const std::string& charged_flags,
                       const std::string& passenger_flags) {
  // With flags "1010000", type 3 gives Y and type 2 gives N. A type past the end of a short string
  // gives N.
  const auto flag = [](const std::string& flags, int k) {
    return std::string(1, static_cast<size_t>(k) <= flags.size() && flags[static_cast<size_t>(k - 1)] == '1'
                              ? 'Y'
                              : 'N');
  };
  refresh_records(rt, std::string(kLegTypesName), leg_type::kLength, leg_type::kTypes,
                  [&](int k, std::string& record) {
                    // The built-in record goes in first, as it replaces the whole record and would
                    // wipe the flags set below.
                    if (empty_record(record)) record = built_in_leg_type(k);
                    put_text(record, leg_type::kCharged, flag(charged_flags, k));
                    put_text(record, leg_type::kPassenger, flag(passenger_flags, k));
                  });
}

void refresh_cost_accounts(Runtime& rt) {
  refresh_records(rt, std::string(kDirectAccountsName), cost_account::kLength,
                  cost_account::kDirectAccounts, [](int k, std::string& record) {
                    const bool own = k <= 5 || k == 7 || k == 12;
                    if (own || empty_record(record)) {
                      put_text(record, cost_account::kName, kDirectAccountNames[static_cast<size_t>(k - 1)]);
                    }
                  });
  refresh_records(rt, std::string(kFixedAccountsName), cost_account::kLength,
                  cost_account::kFixedAccounts, [](int k, std::string& record) {
                    if (empty_record(record)) {
                      put_text(record, cost_account::kName, kFixedAccountNames[static_cast<size_t>(k - 1)]);
                    }
                  });
}

}  // namespace virn::logmend
