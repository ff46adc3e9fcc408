#include "logmend/pointer_operations.h"

#include <map>
#include <utility>

#include "core/numtext.h"
#include "logmend/date_keys.h"
#include "logmend/file_numbers.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "startup/prtcodes.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/errors.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"

namespace virn::logmend {

namespace {

// The report's lines are far shorter than the printer's 132 columns: none
// is ever broken.
constexpr int kPrinterWidth = 132;

// Asks for the attributes instead of opening, since an opening could create the file.
bool exists(Runtime& rt, std::string_view name) {
  uint8_t attr = 0;
  return rt.dos->get_attributes(name, &attr) == 0;
}

// Padding to 80 columns wipes what a longer earlier text left on the row; an empty text blanks it.
void row24(Runtime& rt, std::string_view text) {
  PRINTAT(rt, 24, 1, rt.settings.colour(Colour::Text), pad_right(text, 80));
}

// The files of one operation, closed however it ends.
struct Closing {
  // Declare it before the OPENER calls: if the second opening throws, the destructor still closes
  // the first file.
  Runtime& rt;
  std::vector<int> numbers;
  ~Closing() {
    for (int n : numbers) rt.files->close(n);
  }
};

bool completed(std::string_view header) {
  return field_text(header, logsheet::kCompletionMark) == std::string(1, logsheet::kCompleted);
}

}  // namespace

// The date goes in as stored and only the number is trimmed: number "  417" and leg 2 give a text
// ending in "/417/2".
std::string leg_position(std::string_view header, int leg_number) {
  return field_text(header, logsheet::kDate) + "/" + trim(field_text(header, logsheet::kNumber)) + "/" +
         std::to_string(leg_number);
}

bool no_purpose_pointer(int16_t pointer) { return pointer == 0 || pointer == kTwoBlanks; }

// Both file layouts pass through the same steps, so the pairs compare directly and can serve as
// map keys. Only outer blanks are dropped from the number: " 7" equals "7", but "07" does not.
std::pair<std::string, std::string> logsheet_name(std::string_view record, Field key, Field number) {
  return {read_key(field_text(record, key)), trim(field_text(record, number))};
}

bool names_logsheet(std::string_view purpose_record, std::string_view header) {
  // The same bytes name the same logsheet (the common case, without texts).
  const std::string_view key = field_inside(purpose_record, purpose::kDateKey);
  const std::string_view number = field_inside(purpose_record, purpose::kLogsheetNumber);
  if (key.size() == 6 && number.size() == 5 && key == field_inside(header, logsheet::kDateKey) &&
      number == field_inside(header, logsheet::kNumber))
    return true;
  return logsheet_name(purpose_record, purpose::kDateKey, purpose::kLogsheetNumber) ==
         logsheet_name(header, logsheet::kDateKey, logsheet::kNumber);
}

int purpose_leg_number(std::string_view purpose_record) {
  // Digits and blanks read as their digits (VAL drops the blanks); anything
  // else through VAL.
  const std::string_view digits = field_inside(purpose_record, purpose::kLegNumber);
  if (digits.size() == std::size_t(purpose::kLegNumber.width)) {
    int n = 0;
    bool plain = true;
    for (char c : digits) {
      if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
      else if (c != ' ') plain = false;
    }
    if (plain) return n;
  }
  return static_cast<int>(val(field_text(purpose_record, purpose::kLegNumber)));
}

// --- the block-time report --------------------------------------------------------

ReportStart start_block_report(Runtime& rt, bool batch, Report& report) {
  // A batch run keeps this preset answer and so passes the test below without a question.
  std::string answer = "Y";
  if (!batch) CHKPRT(rt, 25, 0x1E, kPrinterCodesFile, answer);
  if (answer != "Y") return ReportStart::kNotReady;
  std::string device = rt.settings.PrinterDevice;
  try {
    // Without dialogue the opener cannot ask for a retry: a device that
    // does not open ends its work, which here fails the run.
    OPENER(rt, "O", kBlockPrinterFile, device, kPrinterWidth, opener_option::kPlain);
    rt.files->print_line(kBlockPrinterFile, kBlockHeading);
    rt.files->print_line(kBlockPrinterFile, "");
  } catch (const ProgramExit&) {
    // On the screen the opener's own report and its end stand.
    if (!batch) throw;
    // In a batch run the exit is stopped here, so the caller gets a status it can act on instead
    // of the program ending.
    report.failure("CANNOT OPEN THE PRINTER " + device);
    return ReportStart::kFailed;
  } catch (const RuntimeError& e) {
    // Leaves the number closed, so that PointerAction::leg finds no open printer and sends its
    // lines to the report only.
    rt.files->close(kBlockPrinterFile);
    report.failure("CANNOT PRINT ON " + device + " (ERROR" + str_int(e.number()) + ")");
    return ReportStart::kFailed;
  }
  rt.display.clear();
  return ReportStart::kReady;
}

void end_block_report(Runtime& rt) {
  try {
    rt.files->close(kBlockPrinterFile);
  } catch (const RuntimeError&) {
  }
}

// --- the walk in pointer mode ----------------------------------------------------

void PointerAction::leg(LegContext& c) {
  // The choices are tried in a fixed order and the first one set is the only one carried out for
  // the leg.
  if (choice_.clear_purpose) {
    const int16_t old = field_int(c.leg, logsheet::kPurposePointer);
    row24(rt_, str_int(c.leg_record) + "CLEARING POINTER" + str_int(old));
    // A field of two blanks is not 0 either, so it is rewritten as 0. A leg already at 0 stays
    // unmarked and causes no write.
    if (old != 0) {
      put_int(c.leg, logsheet::kPurposePointer, 0);
      c.leg_changed = true;
    }
    return;
  }
  if (choice_.clear_departments) {
    row24(rt_, "CLEARING DEPT POINTER" + str_int(c.leg_record));
    // One field spanning the whole pointer table, so a single comparison shows whether any pointer
    // is set. This relies on the pointers lying next to each other.
    const Field all{companion::kDepartmentPointers.offset,
                    companion::kDepartmentPointers.width * companion::kDepartmentPointers.count};
    const std::string zeros(std::size_t(all.width), '\0');
    if (field_text(c.leg_companion, all) != zeros) {
      for (int k = 1; k <= companion::kDepartmentPointers.count; ++k)
        put_int(c.leg_companion, companion::kDepartmentPointers.at(k), 0);
      // This flag covers the companion record too, although the leg itself is unchanged here.
      c.leg_changed = true;
    }
    return;
  }
  if (!choice_.block_time) return;
  const int16_t block = field_int(c.leg, logsheet::kBlockTime);
  // A block time of 0 counts as entered; -1 or two blanks are reported.
  if (block >= 0 && block != kTwoBlanks) return;
  const std::string text = std::string(kNoBlockTime) + leg_position(c.header, c.leg_number);
  report_.line(text);
  // After one print error the printer is left alone for the rest of the walk, which gives one
  // failure line instead of one per leg.
  if (printer_failed_ || !rt_.files->is_open(kBlockPrinterFile)) return;
  try {
    rt_.files->print_line(kBlockPrinterFile, text);
  } catch (const RuntimeError& e) {
    // The rest of the report still reaches the screen.
    printer_failed_ = true;
    report_.failure("CANNOT PRINT ON " + rt_.settings.PrinterDevice + " (ERROR" + str_int(e.number()) + ")");
  }
}

void pointer_operation(Runtime& rt, const AircraftFiles& files, std::string_view start_key,
                       std::string_view end_key, PointerChoice choice, Report& report, RunOutcome& outcome) {
  if (!choice.clear_purpose && !choice.clear_departments && !choice.block_time) return;
  if (!exists(rt, files.logsheet)) return;
  row24(rt, "");
  Closing closing{rt, {kLogsheetFile, kCompanionFile}};
  std::string log_name = files.logsheet;
  OPENER(rt, "R", kLogsheetFile, log_name, logsheet::kLength, opener_option::kPlain);
  std::string companion_name = files.companion;
  OPENER(rt, "R", kCompanionFile, companion_name, companion::kLength, opener_option::kPlain);
  PointerAction action(rt, choice, report);
  try {
    // The result is not needed: false only means that the period holds no logsheets, which is no
    // failure.
    pointer_walk(rt, kLogsheetFile, kCompanionFile, start_key, end_key, action);
  } catch (const RuntimeError& e) {
    // Records are written in place as the walk goes, so changes made before the error remain in
    // the files.
    report.failure("AIRCRAFT " + files.registration + ": CANNOT READ OR WRITE " + dos_upper(log_name) + " (ERROR" +
                   str_int(e.number()) + ")");
    outcome.failed = true;
  }
  // The action keeps a printer error to itself so that the walk can finish; it reaches the outcome
  // only here.
  if (action.printer_failed()) outcome.failed = true;
}

// --- the rebuild ------------------------------------------------------------------

std::vector<long> purpose_targets(RecordSource& log, RecordSource& purposes) {
  const long count = log.count();
  // The first qualifying header on the search path, by date key and
  // logsheet number.
  std::map<std::pair<std::string, std::string>, long> first;
  for (long r = 1; r <= count;) {
    const std::string record = log.read(r);
    if (!is_header(record)) {
      ++r;
      continue;
    }
    const int16_t legs = field_int(record, logsheet::kLegCount);
    const bool counted = legs >= 1 && legs <= logsheet::kMaxLegs;
    if (counted && completed(record)) {
      // try_emplace keeps the entry already there, so of two completed headers with the same name
      // the lower record wins.
      first.try_emplace(logsheet_name(record, logsheet::kDateKey, logsheet::kNumber), r);
    }
    // Moves to the last leg position, not past it: from a header at record 1 with 3 legs to record
    // 4. An ordinary leg there is stepped over to 5, while a header there, after a count one too
    // high, is still found.
    r += counted ? legs : 1;
  }
  const long n = purposes.count();
  // A negative count would turn into a huge size, hence the floor of 0. Purpose record k has its
  // target at index k - 1.
  std::vector<long> targets(std::size_t(std::max(0L, n)), 0);
  for (long k = 1; k <= n; ++k) {
    const std::string p = purposes.read(k);
    const auto found = first.find(logsheet_name(p, purpose::kDateKey, purpose::kLogsheetNumber));
    if (found == first.end()) continue;
    // Legs follow their header directly, so leg 2 of a header at record 41 is record 43. A leg
    // number out of range leaves the target at 0.
    const int leg = purpose_leg_number(p);
    // Only the legs the logsheet has: a leg position past the file, or one
    // holding the next logsheet's header, is no leg of this one.
    if (leg >= 1 && leg <= legs_present(log, found->second, count))
      targets[std::size_t(k - 1)] = found->second + leg;
  }
  return targets;
}

void rebuild_purpose_pointers(Runtime& rt, const AircraftFiles& files, Report& report, RunOutcome& outcome) {
  // Nothing to link without both files; an opening must not create them.
  if (!exists(rt, files.logsheet) || !exists(rt, files.purpose)) return;
  Closing closing{rt, {kPurposeFile, kLogsheetFile}};
  std::string purpose_name = files.purpose;
  OPENER(rt, "R", kPurposeFile, purpose_name, purpose::kLength, opener_option::kPlain);
  std::string log_name = files.logsheet;
  OPENER(rt, "R", kLogsheetFile, log_name, logsheet::kLength, opener_option::kPlain);
  row24(rt, "");
  try {
    NumberedRecords log(rt, kLogsheetFile, logsheet::kLength);
    NumberedRecords purposes(rt, kPurposeFile, purpose::kLength);
    // A leg takes one pointer and only when it has none, so any part of the
    // writes is completed by the next run: they are held in the log's blocks.
    JoinedWrites joined;
    log.join_writes(joined, WriteOrder::kHeld);
    const std::vector<long> targets = purpose_targets(log, purposes);
    // A cut-short last purpose record is one the charge walk never reads
    // (nor writes, which would grow the file): it is not linked either.
    const long whole = long(rt.files->lof(kPurposeFile) / purpose::kLength);
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const long k = long(i) + 1;
      row24(rt, "Recreating Purpose File Pointers" + str_int(k));
      // A pointer holds record numbers up to 32767.
      if (targets[i] == 0 || k > 32767 || k > whole) continue;
      std::string leg = log.read(targets[i]);
      if (!no_purpose_pointer(field_int(leg, logsheet::kPurposePointer))) continue;
      put_int(leg, logsheet::kPurposePointer, static_cast<int>(k));
      log.write(targets[i], leg);
    }
    joined.flush();
  } catch (const RuntimeError& e) {
    report.failure("AIRCRAFT " + files.registration + ": CANNOT READ OR WRITE " + dos_upper(log_name) + " OR " +
                   dos_upper(purpose_name) + " (ERROR" + str_int(e.number()) + ")");
    outcome.failed = true;
  }
}

}  // namespace virn::logmend
