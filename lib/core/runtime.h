// The running program's shared state. One object per running program; tests
// build a fresh one. The platform services are the machine's; the state is
// the program's own.
#pragma once

#include <memory>

#include "core/field_state.h"
#include "core/help_state.h"
#include "core/hooks.h"
#include "core/library_state.h"
#include "core/screen_state.h"
#include "core/settings.h"
#include "core/table_state.h"
#include "virn/platform/clock.h"
#include "virn/platform/display.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/speaker.h"

namespace virn {

class Dos;
class Drives;
class NumberedFiles;
class Printers;
class CommandInterpreter;
class FieldServices;
class TableHooks;
struct PlatformSettings;

class Machine;

class Runtime {
 public:
  Runtime(Display& display, KeySource& keys, Speaker& speaker, const Clock& clock);
  // A program's runtime on its machine: every platform service wired, the
  // files by number owned here.
  explicit Runtime(Machine& machine);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Blocking key wait: the screen is presented first.
  uint16_t wait_key() {
    display.present_now();
    if (uint16_t k = take_held_key()) return k;
    return keys.wait_key();
  }
  // No-wait check: long work presents the screen at a bounded rate.
  uint16_t poll_key() {
    display.present_if_due();
    if (uint16_t k = take_held_key()) return k;
    return keys.poll_key();
  }
  // The BIOS's "key ready?" test: the next key's word without taking it (0
  // when none waits). The key stays for the next wait or check, so a test
  // for Esc during long work never swallows a key typed for later.
  uint16_t peek_key() {
    if (held_key_ == 0) held_key_ = poll_key();
    return held_key_;
  }
  uint16_t take_held_key() {
    uint16_t k = held_key_;
    held_key_ = 0;
    return k;
  }
  uint16_t held_key_ = 0;  // seen by peek_key, not yet taken

  // Platform services.
  Display& display;
  KeySource& keys;
  Speaker& speaker;
  const Clock& clock;
  Dos* dos = nullptr;
  Drives* drives = nullptr;
  NumberedFiles* files = nullptr;
  Printers* printers = nullptr;
  CommandInterpreter* shell = nullptr;
  const PlatformSettings* platform = nullptr;
  std::unique_ptr<NumberedFiles> own_files;

  // The program's hooks.
  KeyHooks default_hooks;
  KeyHooks* hooks = &default_hooks;
  // The services the field editor takes from the layers above it; null: the
  // empty ones (lib/input/field_services.h).
  FieldServices* field_services = nullptr;
  // The program's code table hooks; null: the empty ones
  // (lib/tables/table_hooks.h).
  TableHooks* table_hooks = nullptr;

  // A run without dialogue (a batch run that cron starts): nobody answers a
  // question, so the file opener takes "N" for its retry question and writes
  // its fatal report to standard error instead of waiting for a key.
  bool no_dialogue = false;
  // Set by the opener's InUseComesBack: in a run without dialogue a file in
  // use at another station comes back to the caller (lib/startup/opener.h).
  bool in_use_comes_back = false;

  // Shared state.
  SharedSettings settings;
  TodayValues today;
  PrinterCodes printer;
  ScreenState screen;
  LibraryState library;
  FieldEditorState field_editor;
  HelpState help;
  TableState tables;
};

}  // namespace virn
