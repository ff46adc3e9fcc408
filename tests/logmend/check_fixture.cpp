/*
 * Builds a logsheet file and its companion in memory, filling the record at position n, counted
 * from 1, with a mark that depends on n. make_fixture joins the records of both files in the same
 * order, and record_of and mark_in take a file apart again.
 */
#include "check_fixture.h"

#include "logmend/date_keys.h"

namespace virn::logmend::test {

char mark_of(int i) {
  static constexpr std::string_view kMarks = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The 62 marks repeat: record 1 gets B, and record 62 wraps to A.
  return kMarks[std::size_t(i) % kMarks.size()];
}

std::string logsheet_record(const Rec& r, int i) {
  const char mark = mark_of(i);
  std::string rec(logsheet::kLength, mark);
  if (r.kind == Rec::kEnd) {
    rec[0] = kEndOfData;
    return rec;
  }
  if (r.kind == Rec::kHeader) {
    put_text(rec, logsheet::kDateKey, r.key);
    const std::string k = read_key(r.key);
    // A key read as 900105 becomes 01/05/90.
    put_text(rec, logsheet::kDate, k.substr(2, 2) + "/" + k.substr(4, 2) + "/" + k.substr(0, 2));
    if (r.one_slash) rec[logsheet::kSlash2] = '-';
    put_int(rec, logsheet::kLegCount, r.legs);
    return rec;
  }
  put_int(rec, logsheet::kDistance, 250);
  put_int(rec, logsheet::kPassengerCount, r.passengers);
  put_int(rec, logsheet::kFlightType, r.type);
  return rec;
}

std::string companion_record(const Rec&, int i) { return std::string(companion::kLength, mark_of(i)); }

Fixture make_fixture(const std::vector<Rec>& records) {
  Fixture f;
  for (std::size_t i = 0; i < records.size(); ++i) {
    f.logsheet += logsheet_record(records[i], int(i + 1));
    f.companion += companion_record(records[i], int(i + 1));
  }
  return f;
}

char mark_in(const std::string& record) { return record.size() > 1 ? record[1] : '\0'; }

std::string record_of(const std::string& file, int length, int n) {
  // A record cut short by the end of the file is filled up with NULs.
  std::string rec = std::size_t((n - 1) * length) < file.size() ? file.substr(std::size_t((n - 1) * length), std::size_t(length)) : "";
  rec.resize(std::size_t(length), '\0');
  return rec;
}

}  // namespace virn::logmend::test
