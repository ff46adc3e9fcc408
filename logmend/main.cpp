// LOGMEND: repairs the flight log files of the suite's aircraft and rebuilds
// or deletes their monthly accumulations; with "ALL" a batch run for cron.
#include "core/runtime.h"
#include "logmend/batch_keys.h"
#include "logmend/command_words.h"
#include "logmend/program.h"
#include "virn/platform/exit.h"
#include "virn/platform/program_main.h"

// Fills in the program's description, then hands run_program a callback that does the work on the
// machine it is given. The command tail steers both halves: batch_tail decides from it whether the
// run is headless and whether keys come from BatchKeys. Inside the callback the order matters: the
// key source first, then the Runtime built on that machine, then the tail in its settings, because
// run_logmend receives nothing but the Runtime.
int main(int argc, char** argv) {
  virn::ProgramInfo info;
  info.name = "logmend";
  info.usage =
      "logmend: repairs the flight log files of the VIRN suite's aircraft (logsheets and\n"
      "their charge companion files) and rebuilds or deletes a month's accumulations.\n"
      "\n"
      "Interactive: a two-page utility menu; choose the aircraft (F1 all, ENTER the\n"
      "highlighted one, F3 it with the check of its files, F10 back) and the period.\n"
      "\n"
      "Words of the command tail (found anywhere in it, so DACCUM also holds ACCUM):\n"
      "  ALL      batch run over every aircraft from 12/01/88 to today, no dialogue;\n"
      "           lines on standard output, failures on standard error; alone it\n"
      "           recomputes the passenger charges\n"
      "  CHECK    the structure check of the logsheet files (Check Records for Errors)\n"
      "  ACCUM    rebuild the month VIRN_ACCUM_MONTH (direct costs: VIRN_ACCUM_COSTS)\n"
      "  DACCUM   delete the month VIRN_ACCUM_MONTH\n"
      "  BLOCKID  print the legs without block time (on the printer device too;\n"
      "           a device that cannot be opened fails the run), then the charges\n"
      "  HOBB, PAX, CHARGE, CREW  with the charges: the Hobbs indicator, flight type\n"
      "           passenger counts, the aircraft's default rate, crew duty times\n"
      "  AUTH     charges to the authorizer's department; DEBUG trace lines\n"
      "  MONO, EURO, /DEV=: as for every program of the suite\n"
      "\n"
      "Exit status: 0 done; 1 done and files corrected; 2 refused before any work (bad\n"
      "setting, missing month); 3 key script used up;\n"
      "4 failed (a file could not be opened, read or written, an aircraft was skipped,\n"
      "a batch run was asked for a key); 4 wins over 1.\n"
      "Every run's lines are appended to $XDG_STATE_HOME/virn/logmend.log\n"
      "(~/.local/state/virn/logmend.log), one header line per run.\n"
      "Example crontab line (every night at 02:30, in the data folder):\n"
      "  30 2 * * * cd /srv/virn/data && logmend ALL CHECK >>logmend.log 2>&1";
  // The callback below applies the same test to the tail, so the platform's view of a run without
  // dialogue and the choice of key source stay in step.
  info.headless = [](const std::string& tail) { return virn::logmend::batch_tail(tail); };
  // Two separate codes let a cron job tell a run refused over a bad setting from one that failed;
  // the usage text lists them as 2 and 4.
  info.bad_setting_status = virn::logmend::status::kRefused;
  info.failure_status = virn::logmend::status::kFailed;
  return virn::run_program(argc, argv, info, [](virn::Machine& machine, const std::string& tail) {
    // Built even for an interactive run that does not use it: take_keys gets its address, so it
    // has to outlive the if and last until run_logmend returns.
    virn::logmend::BatchKeys no_keys(machine.display());
    if (virn::logmend::batch_tail(tail)) machine.take_keys(&no_keys);
    virn::Runtime rt(machine);
    rt.settings.CommandTail = tail;
    return virn::logmend::run_logmend(rt);
  });
}
