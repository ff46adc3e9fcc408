/*
 * Lays out figures already read, either as printed pages or as CSV. Both forms start from
 * report_rows, which picks the rows of the requested kind and period and orders them by date as
 * pointers into the Figures. For pages the rows are grouped in maps by passenger or department,
 * added up in Sum and written line by line through PageBuilder, which breaks the pages and repeats
 * headings; printer_bytes then joins the pages into one byte string. A row whose state is not
 * kStored raises a count of missing figures and leaves the cents alone.
 */
#include "report/layout.h"

#include <algorithm>
#include <map>

#include "core/numtext.h"
#include "logmend/date_keys.h"
#include "virn/platform/cp437.h"

namespace virn::report {

namespace {

// --- what a row reports ------------------------------------------------------------

bool in_report(const ChargedRow& row, const Request& request) {
  // The period is tested on the leg's month. Code S then decides the report, so a row within the
  // period belongs to exactly one of the two kinds.
  if (!request.months.holds(row.leg.month)) return false;
  return request.kind == Kind::kSifl ? row.code == 'S' : row.code != 'S';
}

// The rows of the report in date order (aircraft and file order within a day).
std::vector<const ChargedRow*> report_rows(const Figures& figures, const Request& request) {
  // The pointers refer to elements of figures.rows, so they hold only while that vector lives and
  // is not changed.
  std::vector<const ChargedRow*> rows;
  for (const ChargedRow& row : figures.rows)
    if (in_report(row, request)) rows.push_back(&row);
  // The sort must be stable: rows with equal date keys keep the order they have in figures.rows,
  // which is what gives the order within a day.
  std::stable_sort(rows.begin(), rows.end(), [](const ChargedRow* a, const ChargedRow* b) {
    return logmend::key_less(a->leg.date_key, b->leg.date_key);
  });
  return rows;
}

std::vector<const UnlinkedLeg*> unlinked_legs(const Figures& figures, const Request& request) {
  std::vector<const UnlinkedLeg*> legs;
  for (const UnlinkedLeg& leg : figures.unlinked)
    if (request.months.holds(leg.leg.month)) legs.push_back(&leg);
  return legs;
}

// The one test of a missing amount. Sums, printed lines, CSV and figures_missing share it, so a
// new Amount state counts as missing until it is handled here.
bool is_missing(const ChargedRow& row) { return row.state != Amount::kStored; }

// How a row's amount state is named: on the printed line, and in the CSV.
struct StateWords {
  std::string printed, csv;
};
// Keeps the wording of pages and CSV side by side. A stored value of -1 gives "ERROR -1" on the
// page and "error value -1" in the CSV; a stored amount has no printed word because its figure is
// printed instead.
StateWords state_words(const ChargedRow& row) {
  switch (row.state) {
    case Amount::kStored: return {"", "stored"};
    case Amount::kNeverComputed: return {"MISSING", "never computed"};
    case Amount::kErrorValue: {
      // -1 or -2: any other figure, however large, is an amount and never named here.
      const std::string value = std::to_string(int(row.stored));
      return {"ERROR " + value, "error value " + value};
    }
    case Amount::kNoRecord: return {"NO RECORD", "no companion record"};
  }
  return {};
}
std::string missing_text(const ChargedRow& row) { return state_words(row).printed; }

std::string source_text(Source source) {
  switch (source) {
    case Source::kPurposeBlock: return "purpose block";
    case Source::kDepartmentFile: return "department file";
    case Source::kPassengerTable: return "PASSEN.DAT today";
    case Source::kNone: return "none";
  }
  return "";
}

// A text of the data as it may go on a printed line: control bytes, which
// the printer would act on, print as "?".
std::string printable(std::string_view text) {
  // Replaces byte for byte, so the length stays the same and columns still line up. The cast to
  // uint8_t matters where char is signed: CP437 letters from 128 up would otherwise be negative,
  // compare below 32 and turn into "?".
  std::string out(text);
  for (char& c : out)
    if (static_cast<uint8_t>(c) < 32 || c == 127) c = '?';
  return out;
}

std::string cell(std::string_view text, long width) { return pad_right(printable(text), width); }
std::string right(std::string_view text, long width) { return pad_left(printable(text), width); }
// Cuts to the line width first, so the count of leading spaces cannot go negative. A title of 35
// characters gets (80 - 35) / 2 = 22 spaces.
std::string centred(std::string_view text) {
  const std::string t = printable(text.substr(0, std::min<std::size_t>(text.size(), kLineWidth)));
  return spaces(long((kLineWidth - long(t.size())) / 2)) + t;
}

// Null when the id is not in the passenger table; otherwise a pointer into the map of figures, not
// a copy.
const Passenger* passenger_of(const Figures& figures, const std::string& id) {
  auto found = figures.passengers.find(id);
  return found == figures.passengers.end() ? nullptr : &found->second;
}
std::string name_of(const Figures& figures, const std::string& id) {
  const Passenger* p = passenger_of(figures, id);
  return p ? p->name : "(NOT IN PASSEN.DAT)";
}

// A sum of stored amounts and a count of missing ones.
struct Sum {
  long cents = 0;
  int missing = 0;
  void add(const ChargedRow& row) {
    if (is_missing(row)) ++missing;
    else cents += row.cents;
  }
  void add(const Sum& other) {
    cents += other.cents;
    missing += other.missing;
  }
};

std::string with_missing(const std::string& label, int missing) {
  return missing == 0 ? label : label + " (" + std::to_string(missing) + " MISSING)";
}

// --- pages -------------------------------------------------------------------------

// Lines into pages: the heading on every page, and the lines of the block
// being printed (a passenger, a department) again after it.
class PageBuilder {
 public:
  explicit PageBuilder(std::vector<std::string> heading) : heading_(std::move(heading)) {}

  // Pages are opened on demand: the first line opens page 1, and the line after a full page opens
  // the next. Text beyond 80 characters is cut off.
  void line(const std::string& text) {
    if (pages_.pages.empty() || used_ >= kPageLines) new_page();
    pages_.pages.back().push_back(text.substr(0, std::min<std::size_t>(text.size(), kLineWidth)));
    ++used_;
  }
  // Starts a block: its opening lines, repeated with "(CONT'D)" on the
  // first line when the block runs onto another page. A block does not start
  // in the last lines of a page.
  void block(std::vector<std::string> opening) {
    // The previous block's context goes first, or a page break caused by the new opening would
    // repeat the lines of the old block.
    context_.clear();
    // Asks for room for the opening and two more lines. With an opening of 2 lines, 56 used lines
    // still fit (56 + 2 + 2 = 60), while 57 do not. Setting used_ to the full page makes the next
    // line() start a new one.
    if (!pages_.pages.empty() && used_ + long(opening.size()) + 2 > kPageLines) used_ = kPageLines;
    for (const std::string& l : opening) line(l);
    // Set only after the opening is printed; set earlier, a page begun by the opening itself would
    // show it twice, once as continued.
    context_ = std::move(opening);
  }
  void end_block() { context_.clear(); }
  // Moves the pages out, so this must be the last call on the builder.
  Pages finish() { return std::move(pages_); }

 private:
  // Pushes straight into the page instead of going through line(), which is itself the caller, and
  // counts used_ by hand. A heading of 3 lines and the blank line use 4 of the 60; an open block
  // with a 2-line opening leaves 54 for its legs.
  void new_page() {
    pages_.pages.emplace_back();
    used_ = 0;
    const std::string number = "PAGE " + std::to_string(pages_.pages.size());
    for (std::size_t k = 0; k < heading_.size(); ++k) {
      std::string text = heading_[k];
      // The page number shares the last heading line, flush right: "PAGE 1" has 6 characters, so
      // the text before it is padded to 74.
      if (k + 1 == heading_.size()) text = pad_right(text, kLineWidth - long(number.size())) + number;
      pages_.pages.back().push_back(text);
      ++used_;
    }
    pages_.pages.back().push_back("");
    ++used_;
    for (std::size_t k = 0; k < context_.size(); ++k) {
      pages_.pages.back().push_back(k == 0 ? context_[k] + " (CONT'D)" : context_[k]);
      ++used_;
    }
  }

  std::vector<std::string> heading_;
  std::vector<std::string> context_;
  Pages pages_;
  long used_ = 0;
};

// The period must stay last, since new_page puts the page number on the last of these lines.
std::vector<std::string> heading(const Figures& figures, const std::string& title, const Request& request) {
  return {centred(figures.company), centred(title),
          "PERIOD " + month_text(request.months.first) + " - " + month_text(request.months.last)};
}

// The legs LOGMEND did not charge and the aircraft it skips.
void unreported(PageBuilder& out, const Figures& figures, const Request& request) {
  // Legs are limited to the period, but skipped aircraft are listed whatever the period.
  // figures_missing looks at the same two lists, so the exit status agrees with what is printed
  // here.
  const auto legs = unlinked_legs(figures, request);
  if (!legs.empty()) {
    out.line("");
    out.block({"LEGS LOGMEND DOES NOT CHARGE (THEIR FIGURES ARE MISSING)"});
    for (const UnlinkedLeg* l : legs)
      out.line("  " + cell(l->leg.date, 8) + "  " + cell(l->leg.registration, 8) + "  " + cell(l->leg.logsheet, 5) +
               right(std::to_string(l->leg.leg), 4) + "  " + printable(l->why));
    out.end_block();
  }
  if (!figures.skipped_aircraft.empty()) {
    out.line("");
    out.block({"AIRCRAFT LOGMEND SKIPS (THEIR FILES WOULD NOT BE THEIR OWN)"});
    for (const std::string& r : figures.skipped_aircraft) out.line("  " + printable(r));
    out.end_block();
  }
}

// SIFL: a block per passenger, the legs in date order.
constexpr long kValueColumn = 12;

// A missing amount puts its state word in the value column, where a figure would stand. The widths
// must match the column titles in sifl_pages.
std::string sifl_leg_line(const ChargedRow& row) {
  const LegKey& k = row.leg;
  return "  " + cell(k.date, 8) + "  " + cell(k.registration, 8) + "  " + cell(k.logsheet, 8) + "  " +
         right(std::to_string(k.leg), 3) + "  " + cell(k.from, 4) + "  " + cell(k.to, 4) + "  " +
         right(std::to_string(k.statute_miles), 10) + "  " +
         right(is_missing(row) ? missing_text(row) : decimal(row.cents), kValueColumn);
}
// The width of sifl_leg_line: fields of 8, 8, 8, 3, 4, 4, 10 and 12 make 57, and eight gaps of 2
// bring it to 73. It must change with those fields, or totals no longer stand under the values.
constexpr long kSiflLineWidth = 73;

// The amount takes the value column at the right end and the label runs up to it from the left.
std::string total_line(const std::string& label, long cents, long width) {
  const std::string amount = decimal(cents);
  return pad_left(label + "  " + pad_left(amount, kValueColumn), width);
}

Pages sifl_pages(const Figures& figures, const Request& request) {
  // Only the first month is looked at: 202601 / 100 is 2026. The span is expected to lie within
  // one year.
  const int year = request.months.first / 100;
  PageBuilder out(heading(figures, "SIFL VALUES OF PERSONAL FLIGHTS " + std::to_string(year), request));
  out.line("Passengers with a row of charge code S, the values LOGMEND stored. The");
  out.line("employee codes (C control employee, E employee, N non-employee) are today's,");
  out.line("from PASSEN.DAT; statute miles are those of the stored distance.");

  // The map puts passengers in order of id, and since the rows arrive sorted, those of one
  // passenger stay in date order.
  std::map<std::string, std::vector<const ChargedRow*>> by_passenger;
  for (const ChargedRow* row : report_rows(figures, request)) by_passenger[row->passenger].push_back(row);
  Sum grand;
  for (const auto& [id, rows] : by_passenger) {
    const Passenger* p = passenger_of(figures, id);
    out.line("");
    out.block({cell(id, 5) + "  " + cell(name_of(figures, id), 27) + "  EMPLOYEE CODE " +
                   std::string(1, p ? p->employee_code : '?'),
               "  DATE      AIRCRAFT  LOGSHEET  LEG  FROM  TO    STATUTE MI    SIFL VALUE"});
    Sum sum;
    for (const ChargedRow* row : rows) {
      out.line(sifl_leg_line(*row));
      sum.add(*row);
    }
    // Ended before the total, so a total that falls on a new page does not bring the passenger's
    // opening lines with it.
    out.end_block();
    out.line(total_line(with_missing("PASSENGER TOTAL", sum.missing), sum.cents, kSiflLineWidth));
    grand.add(sum);
  }
  out.line("");
  // The count is of passengers with at least one row in the report, including those whose figures
  // are all missing.
  out.line(total_line(with_missing("GRAND TOTAL, " + std::to_string(by_passenger.size()) + " PASSENGERS", grand.missing),
                      grand.cents, kSiflLineWidth));
  if (grand.missing > 0)
    out.line(std::to_string(grand.missing) + " MISSING FIGURE(S), IN NO TOTAL: LOGMEND STORED NO VALUE FOR THEM.");
  unreported(out, figures, request);
  return out.finish();
}

// Charges: every month of the period for each department and passenger.
std::vector<int> months_of(const MonthSpan& span) {
  // Months are full year x 100 + month, so December needs its own step: 202612 becomes (2026 + 1)
  // * 100 + 1 = 202701. A span that starts at 0 or below, or ends before it starts, gives an empty
  // list.
  std::vector<int> months;
  for (int m = span.first; m <= span.last && m > 0;) {
    months.push_back(m);
    m = (m % 100 == 12) ? (m / 100 + 1) * 100 + 1 : m + 1;
  }
  return months;
}


void month_block(PageBuilder& out, const std::vector<std::string>& opening, const std::vector<int>& months,
                 const std::map<int, Sum>& sums, Sum* grand) {
  out.line("");
  out.block(opening);
  Sum total;
  // Goes by the months of the period and not by the map, so a month without rows still prints,
  // with a sum of zero.
  for (int m : months) {
    auto found = sums.find(m);
    const Sum s = found == sums.end() ? Sum{} : found->second;
    out.line(pad_right("  " + month_text(m), 14) + pad_left(decimal(s.cents), 14) +
             (s.missing ? "  (" + std::to_string(s.missing) + " MISSING)" : ""));
    total.add(s);
  }
  out.end_block();
  out.line(pad_right("  PERIOD TOTAL", 14) + pad_left(decimal(total.cents), 14) +
           (total.missing ? "  (" + std::to_string(total.missing) + " MISSING)" : ""));
  // A null grand means the block's total is not carried further.
  if (grand) grand->add(total);
}

Pages charges_pages(const Figures& figures, const Request& request) {
  PageBuilder out(heading(figures, "CHARGES BY DEPARTMENT AND PASSENGER", request));
  out.line("The amounts LOGMEND stored for the passengers' rows (charge codes other");
  out.line("than S) of the completed logsheets dated in the period, by the department");
  out.line("of the row's purpose block (where it is blank: the department file record");
  out.line("the row points at, else the passenger's own in today's PASSEN.DAT); names");
  out.line("from today's PASSEN.DAT.");
  const std::vector<const ChargedRow*> rows = report_rows(figures, request);
  const std::vector<int> months = months_of(request.months);

  // A row is added to both maps, once under its department and once under its passenger, so the
  // two sections are two views of the same amounts.
  std::map<std::string, std::map<int, Sum>> departments, passengers;
  for (const ChargedRow* row : rows) {
    departments[row->department][row->leg.month].add(*row);
    passengers[row->passenger][row->leg.month].add(*row);
  }
  out.line("");
  out.line("CHARGES BY DEPARTMENT");
  Sum grand;
  // Only this loop feeds the grand total. Passing it to the passenger loop as well would count the
  // amounts twice.
  for (const auto& [department, sums] : departments)
    month_block(out, {"DEPARTMENT " + (department.empty() ? std::string("(NONE)") : printable(department))}, months,
                sums, &grand);
  out.line("");
  out.line("CHARGES BY PASSENGER");
  for (const auto& [id, sums] : passengers)
    month_block(out, {"PASSENGER " + cell(id, 5) + "  " + printable(name_of(figures, id))}, months, sums, nullptr);
  out.line("");
  out.line(pad_right("GRAND TOTAL", 14) + pad_left(decimal(grand.cents), 14) +
           (grand.missing ? "  (" + std::to_string(grand.missing) + " MISSING)" : ""));

  // Looks ahead so that the list of missing figures gets its heading only when there is a row to
  // put under it.
  bool any_missing = false;
  for (const ChargedRow* row : rows) any_missing = any_missing || is_missing(*row);
  if (any_missing) {
    out.line("");
    out.block({"MISSING FIGURES, IN NO TOTAL",
               "  DATE      AIRCRAFT  LOGSHEET  LEG  PASSENGER  DEPARTMENT      STATE"});
    for (const ChargedRow* row : rows) {
      if (!is_missing(*row)) continue;
      out.line("  " + cell(row->leg.date, 8) + "  " + cell(row->leg.registration, 8) + "  " + cell(row->leg.logsheet, 8) +
               "  " + right(std::to_string(row->leg.leg), 3) + "  " + cell(row->passenger, 5) + "      " +
               cell(row->department, 14) + "  " + missing_text(*row));
    }
    out.end_block();
  }
  unreported(out, figures, request);
  return out.finish();
}

// --- CSV ---------------------------------------------------------------------------

std::string csv_field(std::string_view cp437) {
  // Quoting is decided on the converted text. A field with a comma, quote or line end is wrapped
  // in quotes and its own quotes are doubled: A "B" becomes "A ""B""".
  const std::string text = cp437_to_utf8(cp437);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (k) line += ',';
    line += csv_field(fields[k]);
  }
  return line + "\r\n";
}

// The date of a key as YYYY-MM-DD through the year window.
std::string iso_date(const LegKey& leg) {
  // The full year comes from the leg's month and the rest from the key, where month and day stand
  // at positions 2 and 4: month 202603 with key 260314 gives 2026-03-14. The key needs at least
  // four characters, or substr throws.
  const std::string year = std::to_string(leg.month / 100);
  return year + "-" + leg.date_key.substr(2, 2) + "-" + leg.date_key.substr(4, 2);
}

}  // namespace

std::string month_text(int month) {
  // Drops the century: 202607 splits into 7 and 26 and gives "07/26".
  const int mm = month % 100, yy = (month / 100) % 100;
  return std::string{char('0' + mm / 10), char('0' + mm % 10), '/', char('0' + yy / 10), char('0' + yy % 10)};
}

Pages report_pages(const Figures& figures, const Request& request) {
  return request.kind == Kind::kSifl ? sifl_pages(figures, request) : charges_pages(figures, request);
}

std::string printer_bytes(const Pages& pages) {
  std::string out;
  for (const auto& page : pages.pages) {
    for (const std::string& line : page) out += line + "\r\n";
    out += '\f';
  }
  return out;
}

std::string report_csv(const Figures& figures, const Request& request) {
  std::string out;
  // The heading and the rows below are separate lists that must keep the same order and number of
  // fields, 12 for sifl and 16 for charges. Totals, unlinked legs and skipped aircraft do not
  // appear in the CSV.
  const bool sifl = request.kind == Kind::kSifl;
  if (sifl)
    out += csv_row({"aircraft", "date", "logsheet", "leg", "from", "to", "statute_miles", "passenger_id", "name",
                    "employee_code", "sifl_value", "status"});
  else
    out += csv_row({"aircraft", "date", "month", "logsheet", "leg", "from", "to", "slot", "passenger_id", "name",
                    "charge_code", "charged_to", "department", "department_from", "amount", "status"});
  for (const ChargedRow* row : report_rows(figures, request)) {
    const LegKey& k = row->leg;
    const Passenger* p = passenger_of(figures, row->passenger);
    // Left empty when missing, so that it cannot be read as zero; the status column gives the
    // reason.
    const std::string amount = is_missing(*row) ? "" : decimal(row->cents);
    if (sifl) {
      out += csv_row({k.registration, iso_date(k), k.logsheet, std::to_string(k.leg), k.from, k.to,
                      std::to_string(k.statute_miles), row->passenger, p ? p->name : "",
                      p ? std::string(1, p->employee_code) : "", amount, state_words(*row).csv});
    } else {
      out += csv_row({k.registration, iso_date(k), month_text(k.month), k.logsheet, std::to_string(k.leg), k.from, k.to,
                      row->slot == 0 ? "payer" : std::to_string(row->slot), row->passenger, p ? p->name : "",
                      std::string(1, row->code), row->charged_to, row->department, source_text(row->department_from), amount,
                      state_words(*row).csv});
    }
  }
  return out;
}

bool figures_missing(const Figures& figures, const Request& request) {
  // Rows are judged for the requested report only: a missing S amount does not affect a charges
  // run.
  if (!figures.skipped_aircraft.empty() || !unlinked_legs(figures, request).empty()) return true;
  for (const ChargedRow* row : report_rows(figures, request))
    if (is_missing(*row)) return true;
  return false;
}

}  // namespace virn::report
