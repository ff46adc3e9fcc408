// Fakes for tests: printer devices that capture what is printed, and a
// command interpreter that records the command lines it is given.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "virn/platform/printers.h"
#include "virn/platform/shell.h"

namespace virn {

// Every device exists and keeps its bytes in memory, unless a test says
// otherwise.
class MemoryPrinters : public Printers {
 public:
  std::unique_ptr<PrinterStream> open(const std::string& device, int* runtime_error) override;

  // All bytes written to the device, over every opening.
  std::string output(const std::string& device) const;
  int opens(const std::string& device) const;
  int closes(const std::string& device) const;

  // The device cannot be opened: error 68.
  void set_unavailable(const std::string& device, bool unavailable = true);
  // The device takes the first `accepted` bytes of each opening, then every
  // write fails: error 57 (0 fails the first write).
  void set_failing(const std::string& device, size_t accepted = 0);
  void clear_failure(const std::string& device);

 private:
  friend class MemoryPrinterStream;
  struct Device {
    std::string bytes;
    int opens = 0;
    int closes = 0;
    bool unavailable = false;
    bool failing = false;
    size_t accepted = 0;
  };
  std::map<std::string, Device> devices_;
};

// Records what the system asks the interpreter to do; tests compare the
// exact command texts. Results are scripted.
class RecordingInterpreter : public CommandInterpreter {
 public:
  struct Result {
    int status = 0;
    std::string output;  // written to the console sink when the command "runs"
  };

  int run(const std::string& dos_command_line) override;
  int run_interactive_shell() override;
  int exec_in_place(const std::vector<std::string>& argv) override;

  // The results of the next run() calls, in order; afterwards default_result.
  void script(Result result) { scripted_.push_back(std::move(result)); }

  std::vector<std::string> commands;              // every run() line, as given
  int shells = 0;                                 // run_interactive_shell() calls
  std::vector<std::vector<std::string>> execs;    // every exec_in_place() argv
  Result default_result;
  int shell_status = 0;
  int exec_status = 1;     // a fake cannot replace the process: it "returns"
  ConsoleSink console;     // receives the scripted output
  // Called for each run() after it is recorded, before its result is given
  // (a test may create the file a packer would have made).
  std::function<void(const std::string&)> on_run;

 private:
  std::deque<Result> scripted_;
};

}  // namespace virn
