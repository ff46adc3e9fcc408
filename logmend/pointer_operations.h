// LOGMEND: the operations of the record walk in pointer mode (clearing the
// purpose pointers of the legs or the department pointers of their charge
// companion records, and the block-time report), and the rebuild of the
// purpose pointers from the purpose file.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/runtime.h"
#include "logmend/file_numbers.h"
#include "logmend/formats.h"
#include "logmend/logsheet_walk.h"
#include "logmend/run_state.h"

namespace virn::logmend {

// Where a leg stands, as the lines about a leg name it: the header's date
// text, "/", its logsheet number, "/" and the leg number (no blanks added).
std::string leg_position(std::string_view header, int leg_number);

// A purpose pointer names a purpose record: 0 and two blanks name none.
bool no_purpose_pointer(int16_t pointer);

// Whether a purpose record names the logsheet of this header: the same date
// key (leading blanks read as zeros, as every key is read) and the same
// logsheet number without its blanks. The charge walk's check of a leg's
// purpose record compares the same way.
std::pair<std::string, std::string> logsheet_name(std::string_view record, Field key, Field number);
bool names_logsheet(std::string_view purpose_record, std::string_view header);
// The leg number a purpose record names (its digits at offset 19).
int purpose_leg_number(std::string_view purpose_record);

// --- the block-time report --------------------------------------------------------

// The block-time report (its printer is open for one pass of the operation).
inline constexpr std::string_view kBlockHeading = "Checking Block Times";
inline constexpr std::string_view kNoBlockTime = "NO BLOCK TIME ENTERED AT LOGSHEET DATE/LOGNUM//LEG: ";

enum class ReportStart { kReady, kNotReady, kFailed };
// Asks whether the printer is ready (CHKPRT on row 25; a batch run answers
// "Y" unasked), opens the device and prints the heading and an empty line.
// kNotReady: any answer but "Y"; kFailed: the device could not be opened
// or written (told through the report).
ReportStart start_block_report(Runtime& rt, bool batch, Report& report);
// Closes the report's printer (nothing when it is not open).
void end_block_report(Runtime& rt);

// --- the walk in pointer mode ----------------------------------------------------

struct PointerChoice {
  bool clear_purpose = false;
  bool clear_departments = false;  // only when the purpose pointers are not cleared
  bool block_time = false;         // only when neither is cleared
};

// The leg action of the walk: clears the pointers chosen, or reports a leg
// without block time (negative or blanks) on the report and on the open
// block-time printer.
class PointerAction : public LegAction {
 public:
  PointerAction(Runtime& rt, PointerChoice choice, Report& report) : rt_(rt), choice_(choice), report_(report) {}
  void leg(LegContext& context) override;
  bool printer_failed() const { return printer_failed_; }

 private:
  Runtime& rt_;
  PointerChoice choice_;
  Report& report_;
  bool printer_failed_ = false;
};

// The walk over the aircraft's logsheets of the period (row 24 blanked
// first). An aircraft without a logsheet file has nothing to walk.
void pointer_operation(Runtime& rt, const AircraftFiles& files, std::string_view start_key,
                       std::string_view end_key, PointerChoice choice, Report& report, RunOutcome& outcome);

// --- the rebuild ------------------------------------------------------------------

// For each purpose record k (from 1), the logsheet record of the leg it
// names, or 0: the first header on the search path that carries the
// completion mark, the same date key and logsheet number and a leg count of
// 1..20, and a leg number of 1 up to the legs it has. The search path
// (from record 1; a header moves it on by its leg count, or by 1 when that
// is not 1..20; any other record by 1) does not depend on what is searched,
// so it is walked once.
std::vector<long> purpose_targets(RecordSource& log, RecordSource& purposes);

// Every leg a purpose record names gets that record's number unless it
// points at one already; the lower record wins. Independent of the period.
void rebuild_purpose_pointers(Runtime& rt, const AircraftFiles& files, Report& report, RunOutcome& outcome);

}  // namespace virn::logmend
