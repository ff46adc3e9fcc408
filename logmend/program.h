// LOGMEND's program flow: the start-up, the two-page utility menu, the
// aircraft choice over the run's own work list, the period entry, and the
// run of an operation over every chosen aircraft; with "ALL" in the command
// tail one run over every aircraft without any dialogue (batch mode).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/runtime.h"
#include "logmend/findings.h"
#include "logmend/formats.h"
#include "logmend/operations.h"
#include "logmend/registrations.h"
#include "logmend/run_log.h"
#include "logmend/run_state.h"
#include "logmend/work_list.h"
#include "suite/field_services.h"

namespace virn::logmend {

// LOGMEND's exit statuses.
namespace status {
constexpr int kDone = 0;
constexpr int kCorrected = 1;     // done, and files were corrected
constexpr int kRefused = 2;       // refused before any work: a bad setting, an operation not built yet
constexpr int kScriptUsedUp = 3;  // the key script ran out (interactive test runs)
constexpr int kFailed = 4;        // a file could not be opened, read or written; an aircraft skipped
}  // namespace status

// The field services of LOGMEND: short dates (blank ones refused), times of
// day and the calendar on F2. Every other service is the empty one of the
// base: no help screens, long dates, month-years, money, durations or code
// tables.
class LogmendFieldServices : public FieldServices {
 public:
  int short_date(Runtime& rt, const std::string& text, float& value, std::string& display) override;
  int time_of_day(Runtime& rt, const std::string& text, float& value, std::string& display) override {
    return standard_.time_of_day(rt, text, value, display);
  }
  std::string calendar(Runtime& rt, int top_row, int left_col, int field_width, bool from_today,
                       const std::string& field_text) override {
    return standard_.calendar(rt, top_row, left_col, field_width, from_today, field_text);
  }

 private:
  StandardFieldServices standard_;
};

// The texts of the menu window.
inline constexpr std::string_view kMenuTitle = "VIRN Flight Log Recordkeeping Maintenance Utility";
inline constexpr std::string_view kMenuPrompt = "Please Select Utility Option";
inline constexpr std::string_view kReversedPeriod = "BEGINNING DATE IS AFTER ENDING DATE";

// The line of a batch run that skips an aircraft because a file it needs
// (open_name, as the opener tried it) is in use at another station.
std::string in_use_message(const AircraftFiles& files, const std::string& open_name);

// Column of a text centred on the 80 columns: (80 - length) / 2 rounded half
// to even.
int centred_column(std::string_view text);

// The period of a run: two six-digit date keys.
struct Period {
  std::string start_key;
  std::string end_key;
};

// The batch answers checked before anything is written: refusals come back
// as the message for standard error (empty: accepted).
std::string check_batch_run(Runtime& rt, const RunFlags& flags, BatchAnswers& answers);

class Logmend {
 public:
  explicit Logmend(Runtime& rt);
  ~Logmend();
  Logmend(const Logmend&) = delete;
  Logmend& operator=(const Logmend&) = delete;

  // The whole program; returns its exit status.
  int run();

 private:
  enum class Choice { kSelected, kNothing, kQuit };
  enum class PeriodEnd { kDone, kPrevious, kMenu };

  // run() but for the run log's last line when the program ends early.
  int run_program();
  void start_up();
  // Shows menu page `page` and returns the selection (0: EXIT).
  int show_menu(int page, int& selection);
  // One run of an operation with the flags the menu set; item names it in
  // the run log ("" in batch).
  void run_operation(RunFlags flags, std::string_view item);
  // Steps 1-3: the lines that open the run (batch runs print them at once,
  // interactive runs keep them at the head of each pass's findings); the
  // words of step 3 add their flags.
  std::vector<std::string> opening_lines(RunFlags& flags) const;
  // The batch run over every aircraft, from 12/01/88 to today.
  void run_batch(const RunFlags& flags, const std::vector<std::string>& opening, KeepingReport& report);
  // Steps 4-9 of an interactive run: aircraft, period, the pass and its
  // findings, until the aircraft choice or the period entry leaves.
  void run_passes(RunFlags& flags, const std::vector<std::string>& opening, KeepingReport& report);
  // A run's header line in the run log.
  void begin_log(std::string_view item);
  // Step 8: the closing lines of what ran.
  void closing_lines(const RunFlags& flags, const RunOutcome& pass, Report& report);
  Choice choose_aircraft(RunFlags& flags);
  PeriodEnd enter_period(Period& period);
  // What one pass over the work list found; menu: an aircraft's prompt
  // asked for the menu, and the pass ended there.
  struct Pass {
    RunOutcome outcome;
    bool menu = false;
  };
  // Steps 6 and 7: every aircraft of the work list.
  Pass process_work_list(const RunFlags& flags, const Period& period, Report& report);
  void process_aircraft(const RunFlags& flags, const Period& period, const std::string& record,
                        const RegistrationVerdict& verdict, Report& report, Pass& pass);
  // A work list record as the operations take it, with the installation
  // values and the period.
  ChargeAircraft aircraft_of(const std::string& record, const Period& period) const;
  // Step 5: the printed block-time report when the run asks for it; false
  // when the printer is not ready or cannot be opened (a failure).
  bool block_report_ready(const RunFlags& flags, Report& report);

  Runtime& rt_;
  LogmendFieldServices services_;
  WorkList work_list_;
  bool menu_drawn_ = false;
  CompanyValues company_;
  BatchAnswers batch_;
  RunOutcome outcome_;
  RunLog log_;
};

// Runs LOGMEND on the runtime (its command tail in rt.settings.CommandTail);
// returns the exit status.
int run_logmend(Runtime& rt);

}  // namespace virn::logmend
