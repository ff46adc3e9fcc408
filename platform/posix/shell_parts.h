// The interpreter's parts share these: the output of one command, a parsed
// command line, and the checks every command applies to the words it is
// given. Internal to the platform layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"
#include "virn/platform/shell.h"

namespace virn {
namespace shell_words {

inline constexpr std::string_view kCrLf = "\r\n";

// Characters that mean something to a host shell. Some are legal in DOS
// names, but none is part of any name the system uses, and refusing them
// everywhere keeps a command line from a file from ever steering anything.
bool has_shell_metacharacter(std::string_view text);
// A word handed to a registered program: DOS names, drive letters and
// switches only ("A:/N:9", "/r", "TEMPFILE.ARC", "*.DAT").
bool is_safe_program_word(std::string_view word);
// A name argument as the DOS rules take it; false when it breaks them.
bool valid_name(std::string_view name, bool wildcards);
bool has_wildcards(std::string_view name);

// The text before the last component of a DOS name ("A:\VVIRN\" of
// "A:\VVIRN\*.DAT", "B:" of "B:X.DAT"), to put found names behind.
std::string dos_prefix(std::string_view name);
std::string_view dos_leaf(std::string_view name);
// The name names a drive's current directory or a folder's inside ("A:", "\", "DATA\").
bool names_folder_by_form(std::string_view name);
// "*.*" inside the folder the name names.
std::string folder_pattern(const std::string& folder);

std::string pad_left(std::string_view s, size_t width);
std::string pad_right(std::string_view s, size_t width);

}  // namespace shell_words

// ---------------------------------------------------------------------------
// Output of one command: the console, or the target of its redirection.

class DosCommandInterpreter::Output {
 public:
  Output(Dos& dos, const ConsoleSink& console) : dos_(dos), console_(console) {}
  ~Output() {
    if (handle_ >= 0) dos_.close(handle_);
  }

  // 0, or the DOS code of the failed opening.
  int redirect(const std::string& target, bool append) {
    redirected_ = true;
    if (device_name(target) == "NUL") {
      discard_ = true;
      return 0;
    }
    int action = open_action::kIfMissingCreate |
                 (append ? open_action::kIfExistsOpen : open_action::kIfExistsTruncate);
    int rc = dos_.extended_open(target, open_mode::kWrite, 0, action, &handle_);
    if (rc != 0) {
      handle_ = -1;
      return rc;
    }
    if (append && !dos_.is_device(handle_)) {
      uint32_t pos = 0;
      dos_.seek(handle_, 0, 2, &pos);
    }
    return 0;
  }

  void write(std::string_view bytes) {
    if (discard_ || bytes.empty()) return;
    if (handle_ >= 0) {
      uint32_t put = 0;
      dos_.write(handle_, bytes.data(), static_cast<uint32_t>(bytes.size()), &put);
      return;
    }
    if (console_) console_(bytes);
  }
  void line(std::string_view text) {
    write(text);
    write(shell_words::kCrLf);
  }

  bool redirected() const { return redirected_; }
  bool discarded() const { return discard_; }

 private:
  Dos& dos_;
  const ConsoleSink& console_;
  int handle_ = -1;
  bool redirected_ = false;
  bool discard_ = false;
};

// One parsed command line.
struct DosCommandInterpreter::Command {
  std::string name;                   // internal command or program word, upper case
  std::string program_word;           // the program word as typed
  std::string rest;                   // the text after the command word
  std::vector<std::string> args;      // words of rest with switches split off
  std::vector<std::string> switches;  // upper case, without the '/'
  std::vector<std::string> words;     // words of rest as typed (for programs)
};

}  // namespace virn
