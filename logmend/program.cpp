// LOGMEND's program flow: start-up, menu, aircraft choice, period entry and
// the run of an operation over the work list, interactive or batch.
#include "logmend/program.h"

#include <cmath>
#include <iostream>
#include <limits>

#include "core/numtext.h"
#include "dates/date_forms.h"
#include "input/field_editor.h"
#include "input/keys.h"
#include "input/menu.h"
#include "logmend/command_words.h"
#include "logmend/date_keys.h"
#include "logmend/findings.h"
#include "logmend/formats.h"
#include "logmend/operations.h"
#include "logmend/pointer_operations.h"
#include "logmend/registrations.h"
#include "logmend/reports.h"
#include "logmend/startup_files.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "startup/setcolor.h"
#include "tables/code_tables.h"
#include "tables/table_window.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/settings.h"

namespace virn::logmend {

namespace {

// The position of a caption is its meaning: run_program switches on the selection, counted from 1,
// so moving an entry means renumbering its case. The caption of the chosen operation also goes
// into the run log's header line.
const std::array<std::string, 10> kPage1 = {
    "Calculate Passenger Charges",         "Rebuild Accumulations for 1 month",
    "Delete Accumulations for 1 month",    "Check Records for Errors",
    "Check Crew Duty Times",               "Check Records for Valid Block Time",
    "Check Flight Type Indicator",         "Check Hobbs Time Indicator",
    "Other Utilities",                     "EXIT"};
// The four "UNUSED" entries hold positions 5 to 8, which keeps "Other Utilities" at 9 on both
// pages. Choosing one of them beeps and shows the menu again.
const std::array<std::string, 10> kPage2 = {
    "Check Charge Rates",
    "Clear Purpose File Pointers",
    "Rebuild Purpose File Pointers",
    "Charge All PAX to PAX Departments - Clear ACD Pointers",
    "UNUSED",
    "UNUSED",
    "UNUSED",
    "UNUSED",
    "Other Utilities",
    "EXIT"};

constexpr std::string_view kAircraftHeading = "VIRN FLIGHT LOG UTILITY";
constexpr std::string_view kPeriodHelp =
    " ENTER DATE OF TRIP AND PRESS ENTER.   F3=PREVIOUS ENTRY  F10=QUIT";
constexpr std::string_view kPeriodOptions = "0X2XXXXXX21";

// Files and slots of a run.
constexpr int kAircraftFile = 99;   // AIRCRAFT.DAT while the work list is made
constexpr int kListSlot = 1;        // the work list in the aircraft window
constexpr int kListFile = 1;
constexpr int kAirportSlot = 2;
constexpr int kAirportFile = 7;
constexpr int kPassengerSlot = 3;
constexpr int kPassengerFile = 10;
// The same list that choose_aircraft writes under kListFile, which it closes before
// process_work_list opens it here. A batch run opens this number without the work list's name.
constexpr int kWorkSlot = 4;        // the work list as the operations read it
constexpr int kWorkFile = 32;

// The aircraft window sits between the heading on row 5 and the legend box
// on rows 16-21: its frame from row 6, at most eight rows of aircraft.
constexpr int kListRow = 7;
constexpr int kListColumn = 6;
constexpr int kListMinRows = 3;
// With eight rows from row 7 the list fills rows 7 to 14 and its frame ends on row 15, just above
// the legend box. A larger value would run into that box.
constexpr int kListMaxRows = 8;

}  // namespace

// --- field services ------------------------------------------------------------------

int LogmendFieldServices::short_date(Runtime& rt, const std::string& text, float& value,
                                     std::string& display) {
  int16_t status = 0;
  DATESTR(rt, text, value, display, status, BlankDate::Invalid);
  return status;
}

// --- helpers ------------------------------------------------------------------------------

std::string in_use_message(const AircraftFiles& files, const std::string& open_name) {
  // Both names are put in upper case before comparing, since the opener's spelling may differ from
  // the one in files. A match means the aircraft's own files are held; any other name is reported
  // as the file that is in use.
  const std::string name = dos_upper(open_name);
  for (const std::string* own : files.all()) {
    if (dos_upper(*own) == name) return "AIRCRAFT " + files.registration + " SKIPPED: ITS FILES ARE IN USE ELSEWHERE (" + name + ")";
  }
  return "AIRCRAFT " + files.registration + " SKIPPED: " + name + " IS IN USE ELSEWHERE";
}

int centred_column(std::string_view text) {
  // The size becomes a double before the subtraction, so a text longer than 80 gives a negative
  // number instead of wrapping round as an unsigned one. The 28 characters of kMenuPrompt give 26;
  // the 49 of kMenuTitle give 15.5, which rounds to 16.
  return static_cast<int>(round_to_long((80.0 - static_cast<double>(text.size())) / 2.0));
}

// Deleting needs a month, rebuilding a month and the costs answer; other operations pass with
// nothing checked. Batch mode has nobody to ask, so these settings take the place of the prompts.
std::string check_batch_run(Runtime& rt, const RunFlags& flags, BatchAnswers& answers) {
  const Operation op = operation_of(flags);
  if (op == Operation::kDeleteAccumulations || op == Operation::kRebuildAccumulations) {
    // Without platform settings the month counts as empty and is refused by the next line, so an
    // unset value cannot reach the delete or rebuild operation.
    const std::string month = rt.platform ? rt.platform->accum_month : std::string();
    if (month.empty()) return "logmend: VIRN_ACCUM_MONTH is not set: the month to rebuild or delete";
    if (!month_accepted(rt, month)) {
      return "logmend: VIRN_ACCUM_MONTH='" + month + "': expected a month YYMM or a key of FISCAL";
    }
    // Stored after month_accepted has agreed, so answers.month holds either an accepted month or
    // what it held before.
    answers.month = month;
  }
  if (op == Operation::kRebuildAccumulations) {
    const std::string costs = rt.platform ? rt.platform->accum_costs : std::string();
    if (!costs_answer(costs, answers.with_costs)) {
      return "logmend: VIRN_ACCUM_COSTS='" + costs + "': expected Y or N";
    }
  }
  return {};
}

// --- the program ----------------------------------------------------------------------------

Logmend::Logmend(Runtime& rt)
    : rt_(rt), work_list_(rt), log_(rt.platform ? run_log_path(rt.platform->state_directory) : std::string()) {}

Logmend::~Logmend() {
  // The runtime outlives this object while services_ goes with it, so the pointer must not stay
  // behind. The comparison leaves alone any other services installed in the meantime.
  if (rt_.field_services == &services_) rt_.field_services = nullptr;
}

// Both kinds of run come through here once, before any operation. The order matters: company_ must
// be read first because the leg types are refreshed from its flags, and aircraft_of later hands
// the same values to every aircraft it builds.
void Logmend::start_up() {
  rt_.display.clear();
  program_startup(rt_, StartValues{1, 4000});
  company_ = read_installation(rt_);
  refresh_leg_types(rt_, company_.charged_flags, company_.passenger_flags);
  refresh_cost_accounts(rt_);
  // What a stopped run left behind is finished or cleared before any
  // aircraft's files are touched.
  remove_leftover_work_lists(rt_);
  // Both reports are made, but the reference below picks one: standard output and error when there
  // is no dialogue, the screen otherwise. run_program must therefore set no_dialogue before it
  // calls start_up.
  ConsoleReport console(rt_);
  StreamReport streams(std::cout, std::cerr);
  Report& shown = rt_.no_dialogue ? static_cast<Report&>(streams) : static_cast<Report&>(console);
  // The header comes before the pending work, so that whatever this reports stands under it in the
  // log. For a batch run this is the header of the whole run, since run_operation adds one for
  // interactive runs alone.
  begin_log("");
  KeepingReport report(shown, log_, KeepingReport::Window::kNone);
  complete_pending_work(rt_, report, outcome_);
}

void Logmend::begin_log(std::string_view item) {
  std::string words = trim(rt_.settings.CommandTail);
  // The menu caption follows the command tail in brackets. With an empty tail the result is
  // "(Check Crew Duty Times)"; otherwise one blank separates the two.
  if (!item.empty()) words += (words.empty() ? "(" : " (") + std::string(item) + ")";
  // The conditional yields a temporary map, which the const reference keeps alive to the end of
  // the function; the iterator c below relies on that.
  const auto& drives = rt_.platform ? rt_.platform->drives : std::map<char, std::string>{};
  const auto c = drives.find('C');
  log_.begin(run_log_header(rt_.clock.now(), c != drives.end() ? c->second : std::string("C:"), words));
}

int Logmend::run() {
  try {
    return run_program();
  } catch (const ProgramExit& e) {
    // The run log says why a run ended early (a file the opener gave up
    // on, a key a batch run was asked for), after the lines it held.
    log_.add("RUN ENDED: " + upper(e.what()));
    // An early exit skips the flush at the end of run_program, so the held lines must be written
    // here. The bare throw then passes the same exception on, and the caller still sees the
    // original exit.
    log_.flush();
    throw;
  }
}

int Logmend::run_program() {
  // The forms look up their date and calendar services through the runtime, so this must come
  // before any of them is edited. The destructor takes the pointer back.
  rt_.field_services = &services_;
  const std::string tail = rt_.settings.CommandTail;

  if (batch_tail(tail)) {
    // Set before start_up, which chooses its report by this flag.
    rt_.no_dialogue = true;
    RunFlags flags;
    apply_first_words(tail, flags);
    apply_check_words(tail, flags);
    // These flags serve the check alone. A refusal returns before start_up, so no pending work is
    // completed and no work list removed for a run that will not take place.
    const std::string refused = check_batch_run(rt_, flags, batch_);
    if (!refused.empty()) {
      std::cerr << refused << std::endl;
      return status::kRefused;
    }
    start_up();
    // Starts from empty flags because run_operation and opening_lines apply the words of the
    // command tail themselves.
    run_operation(RunFlags{}, "");
  } else {
    start_up();
    // Both variables live outside the loop, so after an operation the menu returns to the page it
    // was started from. Changing the page puts the selection back on the first entry.
    int page = 1;
    int selection = 1;
    for (;;) {
      const int choice = show_menu(page, selection);
      if (choice == 0) break;
      RunFlags flags;
      if (page == 1) {
        switch (choice) {
          case 2: flags.rebuild_accumulations = true; break;
          case 3: flags.delete_accumulations = true; break;
          case 4: flags.structure_check = true; break;
          case 5: flags.crew_duty = true; break;
          case 6: flags.block_time = true; break;
          case 7: flags.flight_type = true; break;
          case 8: flags.hobbs = true; break;
          case 9:
            page = 2;
            selection = 1;
            continue;
          default: break;  // 1: the charge calculation, no flag
        }
      } else {
        switch (choice) {
          case 1: flags.charge_rates = true; break;
          case 2: flags.clear_purpose_pointers = true; break;
          case 3:
            // Rebuilding sets the clear flag as well, so the operation is told to clear the
            // pointers and to rebuild them.
            flags.clear_purpose_pointers = true;
            flags.rebuild_purpose_pointers = true;
            break;
          case 4: flags.clear_department_pointers = true; break;
          case 9:
            page = 1;
            selection = 1;
            continue;
          default:  // "UNUSED"
            BEEP(rt_);
            continue;
        }
      }
      // The selection counts from 1 and the array from 0: choice 5 on page 1 takes kPage1[4],
      // "Check Crew Duty Times".
      run_operation(flags, (page == 1 ? kPage1 : kPage2)[std::size_t(choice - 1)]);
    }
    rt_.display.clear();
  }
  // Files are closed before the work list is removed, so it is not deleted while a file number
  // still holds it.
  rt_.files->close_all();
  work_list_.remove();
  // The flush runs for both kinds of run, being the left side of the condition. A failure is told
  // on standard error in batch mode and leaves the exit status as it is.
  if (!log_.flush() && rt_.no_dialogue) {
    std::cerr << "logmend: the run log " << log_.path() << " could not be written: " << log_.failure() << std::endl;
  }
  // A failure outranks corrections: a run that corrected files but had to skip an aircraft returns
  // kFailed.
  if (outcome_.failed) return status::kFailed;
  return outcome_.errors_corrected ? status::kCorrected : status::kDone;
}

// The selection goes in as the entry to start on and comes back as the entry chosen, so the
// caller's variable changes along with the return value.
int Logmend::show_menu(int page, int& selection) {
  const auto& set = rt_.settings;
  // Exploding the first time in the run, a blank fill afterwards.
  DRAWBOX(rt_, 3, menu_drawn_ ? 1 : 2, set.colour(Colour::Frame), 1, 1, 23, 80, 1,
          centred_column(kMenuTitle), set.colour(Colour::Heading), kMenuTitle);
  menu_drawn_ = true;
  PRINTAT(rt_, 7, centred_column(kMenuPrompt), set.colour(Colour::Text), kMenuPrompt);
  MenuState menu;
  menu.MenuRow = 9;
  menu.MenuCol = 0;
  menu.MenuCount = 10;
  const auto& items = page == 1 ? kPage1 : kPage2;
  menu.MenuItems.assign(items.begin(), items.end());
  MENU(rt_, menu, selection);
  return selection;
}

// The flags are a copy because the command tail and the aircraft window add to them during the
// run. The first words must be applied before flags.batch is read, as it decides the log header,
// the report and the path taken.
void Logmend::run_operation(RunFlags flags, std::string_view item) {
  // Step 1.
  rt_.display.clear();
  apply_first_words(rt_.settings.CommandTail, flags);
  if (!flags.batch) begin_log(item);
  const std::vector<std::string> opening = opening_lines(flags);
  ConsoleReport console(rt_);
  StreamReport streams(std::cout, std::cerr);
  Report& shown = flags.batch ? static_cast<Report&>(streams) : static_cast<Report&>(console);
  KeepingReport report(shown, log_, flags.batch ? KeepingReport::Window::kNone : KeepingReport::Window::kKept);
  if (flags.batch) {
    run_batch(flags, opening, report);
  } else {
    run_passes(flags, opening, report);
  }
}

// Besides building the lines this changes the flags, so it must run before run_batch or run_passes
// uses them.
std::vector<std::string> Logmend::opening_lines(RunFlags& flags) const {
  std::vector<std::string> opening;
  if (flags.authorizer) opening.emplace_back("CHECK AUTHORIZER DEPARTMENTS");
  // Step 2.
  opening.emplace_back(flags.structure_check ? "LOGSHEET CHECKING IN PROGRESS"
                                             : "PLEASE STANDBY BY - CHECKING LOGSHEET CALCULATIONS");
  // Step 3.
  if (!flags.structure_check) {
    // The copy tells the checks added by the command tail from those the menu had already set.
    // With the Hobbs check chosen in the menu, the same word in the tail adds no second
    // announcement. A structure check skips these words altogether.
    const RunFlags before = flags;
    apply_check_words(rt_.settings.CommandTail, flags);
    if (flags.hobbs && !before.hobbs) opening.emplace_back("CHECKING FOR HOBBS TIME INDICATOR");
    if (flags.flight_type && !before.flight_type) opening.emplace_back("CHECKING FLIGHT TYPE INDICATOR");
    if (flags.charge_rates && !before.charge_rates) opening.emplace_back("CHECKING CHARGE RATES");
    if (flags.crew_duty && !before.crew_duty) opening.emplace_back("CHECKING CREW DUTY TIMES");
  }
  return opening;
}

void Logmend::run_batch(const RunFlags& flags, const std::vector<std::string>& opening, KeepingReport& report) {
  const Period period{"881201", make_key(rt_.today.TodayValueText)};
  for (const std::string& line : opening) report.batch_status(line);
  // Leaves without closing lines, since no aircraft was looked at. Whether this counts as a
  // failure has been settled in block_report_ready.
  if (!block_report_ready(flags, report)) return;
  const Pass pass = process_work_list(flags, period, report);
  end_block_report(rt_);
  closing_lines(flags, pass.outcome, report);  // step 8
}

void Logmend::run_passes(RunFlags& flags, const std::vector<std::string>& opening, KeepingReport& report) {
  // Steps 4 and 9: the aircraft and the period, again after every pass.
  Period period;
  // One round is one pass. The work list is prepared again at the top, because choosing a single
  // aircraft overwrites the other records; going back from the period entry takes the same way.
  for (;;) {
    const Choice choice = choose_aircraft(flags);
    if (choice != Choice::kSelected) {
      rt_.display.clear();
      return;
    }
    // Deleting accumulations goes by month, not by period, so the dates are not asked for and both
    // keys stay empty.
    if (!flags.delete_accumulations) {
      const PeriodEnd end = enter_period(period);
      if (end == PeriodEnd::kPrevious) continue;
      if (end == PeriodEnd::kMenu) {
        rt_.display.clear();
        return;
      }
    }
    if (!block_report_ready(flags, report)) {
      rt_.files->close_all();
      rt_.display.clear();
      return;
    }
    // Repeated in every pass because report.clear() at the end of the previous one empties the
    // kept lines.
    for (const std::string& line : opening) report.batch_status(line);
    const Pass pass = process_work_list(flags, period, report);
    end_block_report(rt_);
    closing_lines(flags, pass.outcome, report);
    // What the pass found, before the next screen covers it (a pass left
    // for the menu with nothing to tell goes there at once).
    log_.flush();
    if (!pass.menu || report.anything_of_note()) show_findings(rt_, report);
    report.clear();
    if (pass.menu) {
      rt_.display.clear();
      return;
    }
  }
}

void Logmend::closing_lines(const RunFlags& flags, const RunOutcome& pass, Report& report) {
  if (runs_structure_check(flags)) {
    report.batch_status("LOGSHEET CHECKING COMPLETE");
    // Judged by this pass alone, not by outcome_, which also holds the results of earlier passes
    // and of the start-up.
    if (pass.errors_corrected) report.batch_line("LOGSHEET ERRORS ENCOUNTER...FILES HAVE BEEN CORRECTED!");
  } else {
    report.batch_status("LOGSHEET CALCULATION CHECKING COMPLETE!");
  }
}

// A printer that is not ready and a report that failed to open both stop the run, but the second
// alone marks it as failed and so changes the exit status.
bool Logmend::block_report_ready(const RunFlags& flags, Report& report) {
  if (!flags.block_time) return true;
  switch (start_block_report(rt_, flags.batch, report)) {
    case ReportStart::kReady: return true;
    case ReportStart::kNotReady: return false;
    case ReportStart::kFailed: break;
  }
  outcome_.failed = true;
  return false;
}

// All records are read before the first aircraft is worked on, because registrations have to be
// checked against one another as a set. The airport and passenger files are opened first and stay
// open for the whole pass.
Logmend::Pass Logmend::process_work_list(const RunFlags& flags, const Period& period, Report& report) {
  NumberedFiles& files = *rt_.files;
  // Step 6.
  OPENAPT(rt_, kAirportSlot, kAirportFile);
  OPENPAX(rt_, kPassengerSlot, kPassengerFile);
  if (flags.batch) {
    OPENACFT(rt_, kWorkSlot, kWorkFile);
  } else {
    OPENACFT(rt_, kWorkSlot, kWorkFile, work_list_.name());
  }
  const long count = LASTREC(rt_, aircraft::kLength, kWorkFile);
  std::vector<std::string> records;
  for (long k = 1; k <= count; ++k) {
    files.get(kWorkFile, k);
    // Copied out, because the next get reads into the buffer of the same file number.
    records.push_back(files.buffer(kWorkFile));
  }
  // An aircraft's files must not be another's, whether that one was chosen
  // or not: the registrations of the code table join the check.
  std::vector<std::string> registrations;
  // The work list's registrations must go in first and in record order: the loop of step 7 pairs
  // records[k] with verdicts[k]. Those of the code table follow, so their verdicts lie past the
  // last record and are not looked at.
  for (const std::string& r : records) registrations.push_back(field_text(r, aircraft::kRegistration));
  // An interactive work list may have been cut down to one aircraft, hence the second reading of
  // the full table. A chosen registration then occurs twice in the list that is checked.
  if (!flags.batch) {
    std::string table(kAircraftTableName);
    OPENER(rt_, "R", kAircraftFile, table, aircraft::kLength, opener_option::kShared);
    const long all = LASTREC(rt_, aircraft::kLength, kAircraftFile);
    for (long k = 1; k <= all; ++k) {
      files.get(kAircraftFile, k);
      registrations.push_back(field_text(files.buffer(kAircraftFile), aircraft::kRegistration));
    }
    files.close(kAircraftFile);
  }
  const std::vector<RegistrationVerdict> verdicts = check_registrations(registrations);

  // Step 7.
  Pass pass;
  // Stops as soon as an aircraft's prompt asked for the menu; the results so far are still merged
  // into outcome_ below.
  for (size_t k = 0; k < records.size() && !pass.menu; ++k) {
    process_aircraft(flags, period, records[k], verdicts[k], report, pass);
  }
  files.close_all();
  outcome_.merge(pass.outcome);
  return pass;
}

void Logmend::process_aircraft(const RunFlags& flags, const Period& period, const std::string& record,
                               const RegistrationVerdict& verdict, Report& report, Pass& pass) {
  const std::string registration = field_text(record, aircraft::kRegistration);
  // Empty records and fillers (bytes 26) are not greater than one blank.
  if (!(trim(registration) > std::string(" "))) return;
  if (!flags.batch) {
    const uint8_t attr = rt_.settings.colour(Colour::Text);
    PRINTAT(rt_, 16, 40, attr, "WORKING ON AIRCRAFT:");
    PRINTAT(rt_, 16, 61, attr, registration);
  }
  // An aircraft with this verdict is passed over without a line in the report and without counting
  // as a failure.
  if (verdict.kind == RegistrationVerdict::kNone) return;
  // A log appended every night says which aircraft a line is about.
  report.batch_status(aircraft_line(rt_, registration, period.start_key, period.end_key));
  // The refused aircraft is reported and marks the pass as failed, but the loop goes on to the
  // next one. Its files are not opened by run_aircraft.
  if (verdict.kind != RegistrationVerdict::kSafe) {
    report.failure(verdict.message());
    pass.outcome.failed = true;
    return;
  }
  AircraftRun run{operation_of(flags), flags, aircraft_of(record, period), batch_};
  AircraftResult result;
  try {
    // A batch run goes on past an aircraft whose files another station
    // holds; an interactive one asks the opener's retry question.
    InUseComesBack in_use(rt_);
    result = run_aircraft(rt_, run, report);
  } catch (const FileInUseElsewhere& busy) {
    report.failure(in_use_message(run.aircraft.files, busy.open_name()));
    // The exception came before the assignment to result, which therefore still has its initial
    // values; the failure is all that this aircraft adds to the pass.
    result.outcome.failed = true;
  }
  pass.outcome.merge(result.outcome);
  pass.menu = result.menu;
}

ChargeAircraft Logmend::aircraft_of(const std::string& record, const Period& period) const {
  ChargeAircraft a;
  a.registration = field_text(record, aircraft::kRegistration);
  a.files = aircraft_files(a.registration);
  a.hobbs_flag = field_text(record, aircraft::kHobbsFlag);
  a.charge_method = field_text(record, aircraft::kChargeMethod);
  a.charge_rate = field_text(record, aircraft::kChargeRate);
  a.seats = static_cast<int>(val(field_text(record, aircraft::kSeats)));
  a.company = company_;
  a.start_key = period.start_key;
  a.end_key = period.end_key;
  // The number process_work_list has already opened, so an operation can read passengers without
  // opening the file itself.
  a.passenger_file = kPassengerFile;
  return a;
}

// Fills the work list from the code table, then narrows it to the choice: all aircraft leave it as
// it is, a single one moves to record 1 and the rest become fillers. The later steps read the list
// and need not know how the choice was made.
Logmend::Choice Logmend::choose_aircraft(RunFlags& flags) {
  const auto& set = rt_.settings;
  const uint8_t frame = set.colour(Colour::Frame);
  const uint8_t text = set.colour(Colour::Text);
  rt_.display.clear();
  BOXSNGL(rt_, 1, 1, 23, 80, frame);
  PRINTAT(rt_, 1, 3, set.colour(Colour::Heading), " VIRN ");
  PRINTAT(rt_, 1, 77 - static_cast<int>(kAircraftHeading.size()), set.colour(Colour::Heading),
          " " + std::string(kAircraftHeading) + " ");

  // The run's own list: a copy of every aircraft of the code table.
  if (!work_list_.prepare()) {
    ConsoleReport(rt_).failure(work_list_.failure());
    outcome_.failed = true;
    return Choice::kNothing;
  }
  std::string table_name(kAircraftTableName);
  OPENER(rt_, "R", kAircraftFile, table_name, aircraft::kLength, opener_option::kShared);
  OPENACFT(rt_, kListSlot, kListFile, work_list_.name());
  NumberedFiles& files = *rt_.files;
  const long count = LASTREC(rt_, aircraft::kLength, kAircraftFile);
  for (long k = 1; k <= count; ++k) {
    files.get(kAircraftFile, k);
    // Record k of the table becomes record k of the list, so the record number the window returns
    // can be used directly on the list.
    files.buffer(kListFile) = files.buffer(kAircraftFile);
    files.put(kListFile, k);
  }
  files.close(kAircraftFile);

  Choice result = Choice::kSelected;
  // An empty table leads back to the menu. A single aircraft is taken without opening the window,
  // as there is nothing to choose from.
  if (count < 1) {
    result = Choice::kNothing;
  } else if (count == 1) {
    files.get(kListFile, 1);
    PRINTAT(rt_, 5, 5, text, "AIRCRAFT REG. NO.:");
    PRINTAT(rt_, 5, 25, set.colour(Colour::Bright), field_text(files.buffer(kListFile), aircraft::kRegistration));
  } else {
    TableSlot& slot = table_slot(rt_, kListSlot);
    slot.key_caption = "AIRCRAFT REG NO";
    // The window shows between 3 and 8 rows: 2 aircraft give 3 rows, 5 give 5, and 40 give 8.
    slot.list_rows = static_cast<int>(std::clamp<long>(count, kListMinRows, kListMaxRows));
    slot.list_row = kListRow;
    slot.list_column = kListColumn;
    slot.list_fields = 2;
    slot.sort_caption.clear();

    BOXSNGL(rt_, 16, 5, 21, 60, frame);
    PRINTAT(rt_, 17, 7, text, "Press  F1 to Select All Aircraft in Window");
    PRINTAT(rt_, 18, 7, text, "Press  F3 to Select Aircraft and Check File Integrity");
    PRINTAT(rt_, 19, 7, text, "ENTER  to Select Highlighted Aircraft Only");
    PRINTAT(rt_, 20, 7, text, "F10    to Quit and return to menu");
    PRINTAT(rt_, 5, 5, set.colour(Colour::Heading), " Acft.    Description       ");
    PRINTAT(rt_, 25, 1, set.colour(Colour::Window),
            pad_right(" F1=All Aircraft  ENTER=Select Single A/C  F10=QUIT ", 80));

    int action = 0;
    int record = 1;
    std::string code;
    for (;;) {
      WINDOW(rt_, kListSlot, action, code, record);
      // Enter comes back as 0 and the function keys as their numbers. Any other action shows the
      // window again, with action, code and record as the last call left them.
      if (action == 0 || action == 1 || action == 3 || action == 10) break;
    }
    // The legend box spans columns 5 to 60, which makes 56 blanks for each of its six rows.
    for (int row = 16; row <= 21; ++row) PRINTAT(rt_, row, 5, text, spaces(56));
    if (action == 10) {
      result = Choice::kQuit;
    } else if (action == 0 || action == 3) {
      files.get(kListFile, record);
      // The copy is needed for the line shown further down, because the loop reads other records
      // into the same buffer. If record 3 was chosen, it is written to record 1 first and record 3
      // is then blanked with the rest.
      const std::string chosen = files.buffer(kListFile);
      files.put(kListFile, 1);
      for (long k = 2; k <= count; ++k) {
        files.get(kListFile, k);
        std::string& filler = files.buffer(kListFile);
        // The record count stays the same; a filler is known by its registration alone, which
        // process_aircraft tests before anything else. The other fields keep their old contents.
        put_text(filler, aircraft::kRegistration, std::string(aircraft::kRegistration.width, aircraft::kFiller));
        put_text(filler, aircraft::kDescription, std::string(aircraft::kDescription.width, aircraft::kFiller));
        files.put(kListFile, k);
      }
      const int rows = slot.list_rows;
      // From one row above the list to one row below it, so that the frame goes too: rows 6 to 15
      // for a list of eight.
      for (int row = kListRow - 1; row <= kListRow + rows; ++row) {
        PRINTAT(rt_, row, kListColumn - 1, text, spaces(aircraft::kRegistration.width + aircraft::kDescription.width + 3));
      }
      PRINTAT(rt_, 6, 6, set.colour(Colour::Bright),
              field_text(chosen, aircraft::kRegistration) + " " + field_text(chosen, aircraft::kDescription));
      if (action == 3) flags.structure_check = true;
    }
    PRINTAT(rt_, 25, 1, text, spaces(80));
  }
  // Closed here so that process_work_list can open the finished list under its own file number.
  files.close(kListFile);
  return result;
}

Logmend::PeriodEnd Logmend::enter_period(Period& period) {
  const auto& set = rt_.settings;
  const uint8_t text = set.colour(Colour::Text);
  PRINTAT(rt_, 5, 40, text, "Select the  period below:");
  PRINTAT(rt_, 7, 44, text, "Beginning Date:");
  PRINTAT(rt_, 8, 47, text, "Ending Date:");
  Form form;
  // The order fixes the field numbers used below: field 1 is the beginning date on row 7, field 2
  // the ending date on row 8.
  for (int row : {7, 8}) {
    FormField f;
    f.row = row;
    f.col = 60;
    f.width = 8;
    f.type = 4;
    f.text = spaces(8);
    // No date yet: a value equal to nothing makes the editor check the field
    // even when it is left untouched, so an empty date is refused there
    // (DATESTR with BlankDate::Invalid: a beep, the cursor stays).
    f.value = std::numeric_limits<double>::quiet_NaN();
    form.add(f);
  }
  form.status_line = std::string(kPeriodHelp);
  form.options = std::string(kPeriodOptions);
  int current = 1;
  for (;;) {
    int result = 0;
    FORMEDIT(rt_, form, result, 0, current);
    // Puts the help back after every edit, so the message about a reversed period lasts for one
    // entry.
    form.status_line = std::string(kPeriodHelp);
    if (result == 3) return PeriodEnd::kPrevious;
    if (result == 10) return PeriodEnd::kMenu;
    // The leaving keys are dealt with first, so F3 and F10 work with empty dates too. An empty
    // field sends the cursor back to itself through current.
    if (trim(form.field(1).text).empty()) {
      BEEP(rt_);
      current = 1;
      continue;
    }
    if (trim(form.field(2).text).empty()) {
      BEEP(rt_);
      current = 2;
      continue;
    }
    // The last six characters of the short date value written as a number.
    period.start_key = make_key(std::lround(form.field(1).value));
    period.end_key = make_key(std::lround(form.field(2).value));
    // Equal keys pass, which allows a period of a single day. A reversed period keeps the dates in
    // the form and returns to the first field for correction.
    if (key_less(period.end_key, period.start_key)) {
      // The editor writes its status line as it enters the field: the
      // message stands there until the next entry.
      form.status_line = std::string(kReversedPeriod);
      BEEP(rt_);
      current = 1;
      continue;
    }
    return PeriodEnd::kDone;
  }
}

int run_logmend(Runtime& rt) {
  // The program object lives for this call alone; its destructor takes the field services off the
  // runtime before the caller has the status.
  Logmend program(rt);
  return program.run();
}

}  // namespace virn::logmend
