// virn-report: the year's figures out of the flight logs of the data folder
// (the current folder, or VIRN_DRIVE_C): SIFL values per passenger, charges
// per department and passenger. Reads the files shared with the suite's
// programs; writes none of them.
#include <iostream>
#include <string>
#include <vector>

#include "report/folder.h"
#include "report/layout.h"
#include "virn/platform/machine.h"
#include "virn/print/output_file.h"
#include "virn/print/pdf.h"
#include "virn/print/render.h"

namespace {

using namespace virn::report;

// The exit statuses and accepted forms described here are kept by hand in step with the constants
// below and with parse().
constexpr const char* kUsage =
    "Usage: virn-report sifl YEAR [--csv FILE.csv] [--pdf FILE.pdf]\n"
    "       virn-report charges FROM TO [--csv FILE.csv] [--pdf FILE.pdf]\n"
    "\n"
    "Reads the flight logs of the data folder (the current folder) as LOGMEND\n"
    "left them and reports, for the completed logsheets dated in the period:\n"
    "\n"
    "  sifl YEAR       per passenger with a row of charge code S, each leg and\n"
    "                  its stored SIFL value, the passenger's total and a grand\n"
    "                  total (YEAR: 2026, or 26 through the year window)\n"
    "  charges FROM TO per department and per passenger (rows of the other\n"
    "                  codes), each month's sum of the stored amounts and the\n"
    "                  period's total (FROM, TO: months MM/YY)\n"
    "\n"
    "  --csv FILE.csv  writes one row per leg and passenger (RFC 4180, UTF-8)\n"
    "  --pdf FILE.pdf  writes the printed pages as a PDF file\n"
    "                  without either: the pages as plain text on standard output\n"
    "\n"
    "Employee codes and names are today's, from PASSEN.DAT. A figure LOGMEND\n"
    "never stored, or stored as an error value, is listed as missing and is in\n"
    "no total. No file of the data folder is written.\n"
    "\n"
    "Exit status: 0 done, 1 done and figures were missing, 2 wrong usage,\n"
    "3 a file could not be read (named on standard error).\n";

// kMissing is still a finished run with its output written. kUnreadable also covers output that
// could not be written.
constexpr int kDone = 0, kMissing = 1, kUsageError = 2, kUnreadable = 3;

int usage_error(const std::string& message) {
  std::cerr << "virn-report: " << message << " (see --help)\n";
  return kUsageError;
}

// Empty text is refused, so callers may convert what passes without a further test.
bool all_digits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "2026" or "26" (through the year window) as a full year of the window.
int parse_year(const std::string& text) {
  // Two digits are completed to a January key: "26" becomes "2601", whose month 202601 divided by
  // 100 gives 2026. 0 stands for no year.
  if (!all_digits(text)) return 0;
  if (text.size() == 2) return key_month(text + "01") / 100;
  if (text.size() != 4) return 0;
  // Exactly four digits reach this point, so stoi can neither throw nor overflow. The range spans
  // one hundred years, so no two of them share their last two digits.
  const int year = std::stoi(text);
  return (year >= 1980 && year <= 2079) ? year : 0;
}

// "MM/YY" as a month; 0 when it is none.
int parse_month(const std::string& text) {
  // The form is fixed at five characters, so "3/26" is refused. "03/26" is turned round to "2603"
  // for key_month; a number such as 13 is not tested here and is left to that call.
  if (text.size() != 5 || text[2] != '/') return 0;
  const std::string mm = text.substr(0, 2), yy = text.substr(3, 2);
  if (!all_digits(mm) || !all_digits(yy)) return 0;
  return key_month(yy + mm);
}

bool ends_with(const std::string& name, const std::string& extension) {
  // The name must be longer than the extension, so a bare ".csv" does not pass. Case is ignored:
  // OUT.CSV is accepted.
  if (name.size() <= extension.size()) return false;
  std::string tail = name.substr(name.size() - extension.size());
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == extension;
}

struct Arguments {
  Request request;
  std::string csv, pdf;
};

// 0 when the words make a request, else the exit status.
int parse(const std::vector<std::string>& words, Arguments* args) {
  // Words that are no options collect here in order, so --csv and --pdf may stand before, between
  // or after the report's own words.
  std::vector<std::string> plain;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i];
    if (w == "--csv" || w == "--pdf") {
      if (i + 1 >= words.size() || words[i + 1].empty()) return usage_error(w + " needs the name of a file");
      std::string& target = w == "--csv" ? args->csv : args->pdf;
      // A filled target is the sign of an earlier use, which works because empty names were
      // refused above.
      if (!target.empty()) return usage_error(w + " given twice");
      // Steps over the file name, so the loop does not take it for an option or a report word.
      target = words[++i];
      // The name's extension keeps the output off the folder's data files.
      if (!ends_with(target, w == "--csv" ? ".csv" : ".pdf"))
        return usage_error(w + " writes a file named *" + (w == "--csv" ? ".csv" : ".pdf") + ", not " + target);
    } else if (w.size() > 1 && w[0] == '-') {
      return usage_error("unknown option " + w);
    } else {
      plain.push_back(w);
    }
  }
  if (!args->csv.empty() && args->csv == args->pdf) return usage_error("--csv and --pdf name the same file");
  if (plain.empty()) return usage_error("say which report: sifl YEAR or charges FROM TO");
  if (plain[0] == "sifl") {
    if (plain.size() != 2) return usage_error("sifl takes one YEAR");
    const int year = parse_year(plain[1]);
    if (year == 0) return usage_error("not a year from 1980 to 2079: " + plain[1]);
    // The whole year as a span: 2026 gives 202601 to 202612.
    args->request = {Kind::kSifl, {year * 100 + 1, year * 100 + 12}};
    return 0;
  }
  if (plain[0] == "charges") {
    if (plain.size() != 3) return usage_error("charges takes two months, FROM and TO (MM/YY)");
    const int from = parse_month(plain[1]), to = parse_month(plain[2]);
    if (from == 0) return usage_error("not a month MM/YY: " + plain[1]);
    if (to == 0) return usage_error("not a month MM/YY: " + plain[2]);
    // Year x 100 + month compares correctly as a plain number, also across a year's end: 202612 is
    // less than 202701. Equal months make a period of one month.
    if (from > to) return usage_error("the period ends before it begins: " + plain[1] + " - " + plain[2]);
    args->request = {Kind::kCharges, {from, to}};
    return 0;
  }
  return usage_error("unknown report " + plain[0]);
}

int run(const Arguments& args) {
  // Declared outside the try block because the folder keeps a reference to the machine's DOS
  // services and needs it until the figures are read.
  std::unique_ptr<virn::Machine> machine;
  try {
    machine = std::make_unique<virn::Machine>(virn::PlatformSettings::from_environment());
  } catch (const std::exception& e) {
    // A platform that cannot be set up from its settings ends with the status of wrong usage.
    return usage_error(e.what());
  }
  DosFolder folder(machine->dos());
  Figures figures;
  std::string failed;
  // Reading comes before any output, so a failure here leaves no report file written.
  if (!read_figures(folder, args.request.months, &figures, &failed)) {
    std::cerr << "virn-report: cannot read " << failed << "\n";
    return kUnreadable;
  }
  const Pages pages = report_pages(figures, args.request);
  // PDF and plain text are both made from this one document, so they show the same pages.
  const virn::print::Document document = virn::print::render(printer_bytes(pages));
  std::string error;
  // The CSV goes first; if the PDF then fails, the CSV file is already there although the status
  // is 3.
  if (!args.csv.empty() && !virn::print::write_output_file(args.csv, report_csv(figures, args.request), &error)) {
    std::cerr << "virn-report: " << error << "\n";
    return kUnreadable;
  }
  if (!args.pdf.empty()) {
    std::string pdf;
    if (!virn::print::write_pdf(document, &pdf, &error) || !virn::print::write_output_file(args.pdf, pdf, &error)) {
      std::cerr << "virn-report: " << error << "\n";
      return kUnreadable;
    }
  }
  // The flush makes a failed write show in the stream's state, which the next test reads.
  if (args.csv.empty() && args.pdf.empty()) std::cout << virn::print::to_text(document) << std::flush;
  if (!std::cout) {
    std::cerr << "virn-report: cannot write standard output\n";
    return kUnreadable;
  }
  return figures_missing(figures, args.request) ? kMissing : kDone;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> words(argv + 1, argv + argc);
  // Help is recognised only as the sole word; next to others, parse() reports it as an unknown
  // option.
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::cout << kUsage;
    return kDone;
  }
  Arguments args;
  // Any status but 0 has already been explained on standard error by usage_error.
  if (const int status = parse(words, &args)) return status;
  return run(args);
}
