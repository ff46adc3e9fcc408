// The machine a program runs on: every platform service, built from the
// platform settings. Headless by default (no presenter, keys from the key
// script or none); a program's main attaches the terminal when it has one.
#pragma once

#include <memory>

#include "virn/platform/clock.h"
#include "virn/platform/display.h"
#include "virn/platform/dos.h"
#include "virn/platform/drives.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/printers.h"
#include "virn/platform/settings.h"
#include "virn/platform/shell.h"
#include "virn/platform/speaker.h"

namespace virn {

class Machine {
 public:
  // Throws SettingsError / std::invalid_argument for a bad setting or key
  // script, std::runtime_error when the key script cannot be read.
  explicit Machine(PlatformSettings settings);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const PlatformSettings& settings() const { return settings_; }
  Display& display() { return display_; }
  KeySource& keys() { return *keys_; }
  Speaker& speaker() { return *speaker_; }
  const Clock& clock() const { return *clock_; }
  Drives& drives() { return drives_; }
  Dos& dos() { return *dos_; }
  Printers& printers() { return *printers_; }
  ProgramRegistry& programs() { return programs_; }
  CommandInterpreter& shell() { return *shell_; }
  InterpreterHooks& shell_hooks() { return hooks_; }

  // The terminal's keys and speaker replace the headless ones (keys only
  // when no key script is set).
  void use_keys(KeySource* keys);
  // Replaces the keys even over a key script: a batch run takes keys from
  // nowhere, whatever VIRN_KEYS says.
  void take_keys(KeySource* keys) { keys_ = keys; }
  void use_speaker(Speaker* speaker);
  // What makes the PDFs of the pdf: printer devices (the programs give the
  // printer renderer's; without one such a device fails at its close).
  void use_printout_maker(HostPrinters::PrintoutMaker maker) { printers_->set_printout_maker(std::move(maker)); }
  // Rebuilds the interpreter after the hooks changed.
  void rebuild_shell();

  // Writes the screen dump when VIRN_SCREEN_DUMP names a file; false when
  // the file cannot be written.
  bool write_screen_dump() const;

 private:
  // FORMAT and DISK beside the running program, then the programs folder.
  void register_programs();

  PlatformSettings settings_;
  Display display_;
  std::unique_ptr<ScriptKeySource> own_keys_;
  KeySource* keys_ = nullptr;
  RecordingSpeaker recording_speaker_;
  Speaker* speaker_ = &recording_speaker_;
  std::unique_ptr<Clock> clock_;
  Drives drives_;
  std::unique_ptr<HostPrinters> printers_;
  std::unique_ptr<Dos> dos_;
  ProgramRegistry programs_;
  InterpreterHooks hooks_;
  std::unique_ptr<CommandInterpreter> shell_;
};

}  // namespace virn
