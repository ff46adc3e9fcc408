/*
 * Assembles the emulated DOS machine from its settings: display, key source, clock, drives,
 * printers, the Dos object and the command shell. Construction order matters, because printers and
 * Dos take the time from the clock, Dos takes the drives and printers, and the shell is built last
 * on Dos, the program table and the hooks. At run time, console bytes from Dos and from the
 * shell's hooks both end in the same display. Keys and speaker can be exchanged later through
 * pointers the machine does not own.
 */
#include "virn/platform/machine.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "virn/platform/diskette_tools.h"
#include "virn/platform/exit.h"
#include "virn/platform/shelf.h"

namespace virn {

namespace {

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the key script " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace

Machine::Machine(PlatformSettings settings) : settings_(std::move(settings)) {
  display_.set_equipment_word(settings_.equipment_word());
  own_keys_ = std::make_unique<ScriptKeySource>(
      settings_.keys_file.empty() ? std::vector<ScriptedKey>{}
                                  : parse_key_script(read_text(settings_.keys_file)));
  keys_ = own_keys_.get();
  // A scripted diskette change runs the DISK tool directly; any status but kDone ends the program,
  // naming the script line.
  own_keys_->on_disk([this](const ScriptedKey& change) {
    ToolOutcome r = disk_tool(settings_, change.disk);
    if (r.status != tool_status::kDone)
      throw ProgramExit(exit_status::kFatal,
                        "key script line " + std::to_string(change.line) + ": DISK " + change.disk[0] +
                            " " + change.disk[1] + ": " + r.error,
                        true);
  });
  clock_ = std::make_unique<SystemClock>(settings_.fixed_date, settings_.fixed_time);
  drives_ = Drives::from_settings(settings_.drives, 'C');
  drives_.use_shelf(std::make_shared<const Shelf>(settings_.diskettes));
  // The time callbacks hold this bare pointer, so clock_ must not be replaced while printers_ or
  // dos_ can still call them.
  const Clock* clock = clock_.get();
  printers_ = std::make_unique<HostPrinters>(settings_.devices, [clock] { return clock->now(); });
  Dos::Options dos_options;
  dos_options.scratch_folder = settings_.scratch_folder;
  dos_ = std::make_unique<Dos>(drives_, printers_.get(), [clock] { return clock->now(); }, dos_options);
  dos_->set_console([this](std::string_view bytes) { display_.tty_write(bytes); });
  // Zero or a negative value installs no hook; with 3, the process ends when the hook sees a
  // mutation count of 3.
  if (int k = settings_.test_kill_at_write; k > 0) {
    // No unwinding, no cleanup: what a kill at that moment leaves.
    Dos* dos = dos_.get();
    dos_->set_mutation_hook([dos, k](std::string_view) {
      if (dos->mutation_count() == k) ::_exit(137);
    });
  }
  hooks_.console = [this](std::string_view bytes) { display_.tty_write(bytes); };
  hooks_.clear_screen = [this] {
    display_.clear(display_.tty_attr());
  };
  // The program in place shows this program's last screen until it draws
  // its own; the dump keeps that screen for whoever reads it.
  hooks_.before_exec = [this] { write_screen_dump(); };
  // speaker_ is looked up when the bell rings, so a later use_speaker() takes effect without a new
  // handler.
  display_.set_bell_handler([this] { speaker_->tone(880, 100); });
  register_programs();
  rebuild_shell();
}

void Machine::register_programs() {
  // The platform's own DOS tools first, so a file of the same name in the
  // programs folder cannot stand in for them.
  if (!settings_.program_folder.empty()) {
    static constexpr std::pair<const char*, const char*> kTools[] = {{"FORMAT", "virn-format"},
                                                                     {"DISK", "virn-disk"}};
    for (const auto& [dos_name, file] : kTools) {
      const std::string path = settings_.program_folder + "/" + file;
      if (is_trusted_program_file(path)) programs_.add(dos_name, path);
    }
  }
  if (!settings_.programs_folder.empty()) programs_.add_folder(settings_.programs_folder);
}

Machine::~Machine() = default;

// A key script from the settings wins: the caller's source is then ignored. Otherwise the pointer
// is kept without ownership and must outlive its use here.
void Machine::use_keys(KeySource* keys) {
  if (settings_.keys_file.empty()) keys_ = keys;
}

void Machine::use_speaker(Speaker* speaker) { speaker_ = speaker ? speaker : &recording_speaker_; }

// Replaces the interpreter with a new one on the same Dos, program table and hooks, so those must
// be set up first.
void Machine::rebuild_shell() {
  DosCommandInterpreter::Options options;
  options.dos_major = settings_.dos_major;
  options.dos_minor = settings_.dos_minor;
  shell_ = std::make_unique<DosCommandInterpreter>(*dos_, programs_, hooks_, options);
}

bool Machine::write_screen_dump() const {
  if (settings_.screen_dump.empty()) return true;
  std::ofstream out(settings_.screen_dump, std::ios::binary | std::ios::trunc);
  out << display_.dump();
  // Closing before the test makes a failure in the final flush count too.
  out.close();
  return !out.fail();
}

}  // namespace virn
