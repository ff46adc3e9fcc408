// The two reports of the flight logs' figures, laid out three ways from one
// content: printed pages (the suite's printer bytes, which the printer
// renderer turns into the PDF and the plain text), and CSV.
//
// sifl: per passenger with a row of charge code "S", each leg and its stored
// SIFL value, the passenger's total and a grand total.
// charges: per department and per passenger (rows of other codes), each
// month's sum of the stored amounts and the period's total.
// A figure that is missing (never computed, an error value, no companion
// record) is listed as missing and left out of every total.
#pragma once

#include <string>
#include <vector>

#include "report/figures.h"

namespace virn::report {

enum class Kind { kSifl, kCharges };

struct Request {
  Kind kind = Kind::kSifl;
  MonthSpan months;
};

// Pages of printed lines (CP437, at most 80 characters, no control bytes).
struct Pages {
  std::vector<std::vector<std::string>> pages;
};

inline constexpr int kPageLines = 60;   // printed lines a page, heading included
inline constexpr int kLineWidth = 80;

Pages report_pages(const Figures& figures, const Request& request);
// CR LF line ends, a form feed after each page.
std::string printer_bytes(const Pages& pages);
// RFC 4180: a heading row, then one row per leg and passenger; UTF-8,
// CR LF, amounts as plain decimals with a point.
std::string report_csv(const Figures& figures, const Request& request);

// True when the report lists a missing figure: a row whose amount is
// missing, a leg LOGMEND could not charge, an aircraft it skips.
bool figures_missing(const Figures& figures, const Request& request);

// "MM/YY" of a month (full year x 100 + month).
std::string month_text(int month);

}  // namespace virn::report
