#include "virn/platform/program_main.h"

#include <curses.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "virn/platform/exit.h"
#include "virn/platform/terminal.h"
#include "virn/print/pdf_module.h"
#include "work_files.h"

namespace virn {

namespace {

// The PC speaker on a terminal: its bell.
class BellSpeaker : public Speaker {
 public:
  // Both arguments are dropped, because the curses bell has neither pitch nor length.
  void tone(int, int) override { beep(); }
};

// The pdf: printer devices' PDFs, through the PDF writer module beside the
// program. A printout that could not be made is the device's I/O error on
// the screen; why (no module, no font) is kept for standard error at the end.
struct Printouts {
  print::PdfModule module;
  std::vector<std::string> failures;
};

HostPrinters::PrintoutMaker printout_maker(const std::shared_ptr<Printouts>& printouts) {
  return [printouts](const HostPrinters::PrintoutReader& job, const HostPrinters::PrintoutSink& file,
                     std::string* error) {
    if (printouts->module.printout(job, file, error)) return true;
    printouts->failures.push_back(*error);
    return false;
  };
}

}  // namespace

int run_program(int argc, char** argv, const ProgramInfo& info,
                const std::function<int(Machine&, const std::string& tail)>& body) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
    std::cout << info.usage << "\n\n" << settings_help_text();
    return exit_status::kNormal;
  }

  const std::string tail = command_tail(words);
  // Declared before the machine, so the handlers outlive its work files.
  work_files::SignalCleanup signal_cleanup;
  std::unique_ptr<Machine> machine;
  try {
    PlatformSettings settings = PlatformSettings::from_environment();
    if (info.headless && info.headless(tail)) settings.display = DisplayMode::kHeadless;
    machine = std::make_unique<Machine>(std::move(settings));
  } catch (const std::invalid_argument& e) {  // a bad setting or a key script that does not parse
    std::cerr << info.name << ": " << e.what() << "\n";
    return info.bad_setting_status;
  } catch (const std::exception& e) {
    std::cerr << info.name << ": " << e.what() << "\n";
    return info.failure_status;
  }
  auto printouts = std::make_shared<Printouts>(
      Printouts{print::PdfModule(print::pdf_module_path(machine->settings().program_folder)), {}});
  machine->use_printout_maker(printout_maker(printouts));

  std::unique_ptr<Terminal> terminal;
  BellSpeaker bell;
  if (machine->settings().display == DisplayMode::kTerminal) {
    try {
      terminal = Terminal::open();
    } catch (const std::exception& e) {
      std::cerr << info.name << ": " << e.what() << "\n";
      return info.failure_status;
    }
    machine->display().set_presenter(&terminal->presenter());
    machine->use_keys(&terminal->keys());
    machine->use_speaker(&bell);
    Terminal* t = terminal.get();
    machine->shell_hooks().suspend_terminal = [t] { t->suspend(); };
    machine->shell_hooks().resume_terminal = [t] { t->resume(); };
    machine->rebuild_shell();
  }

  int status = exit_status::kNormal;
  std::string failure;
  try {
    status = body(*machine, tail);
  } catch (const ProgramExit& e) {
    status = e.status() == exit_status::kFatal ? info.failure_status : e.status();
    if (e.report()) failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
    status = info.failure_status;
  }
  const bool dumped = machine->write_screen_dump();
  if (terminal) {
    terminal->restore();
    // The alternate screen is gone with the terminal: the closing text goes
    // on the normal screen, where the user reads it after the end.
    std::cout << machine->display().closing_text() << std::flush;
  }
  machine->dos().close_all();
  if (!failure.empty()) std::cerr << info.name << ": " << failure << "\n";
  for (const std::string& why : printouts->failures) std::cerr << info.name << ": no printout: " << why << "\n";
  if (!dumped) {
    std::cerr << info.name << ": cannot write the screen dump " << machine->settings().screen_dump
              << "\n";
  }
  return status;
}

}  // namespace virn
