// Ending the program from deep inside: thrown, caught in main, which restores
// the terminal, closes every file and exits with the status.
#pragma once

#include <stdexcept>
#include <string>

namespace virn {

namespace exit_status {
constexpr int kNormal = 0;
constexpr int kFatal = 1;         // a fatal report or unrecoverable error
constexpr int kRefusedSignOn = 2;
constexpr int kScriptUsedUp = 3;  // the key script ran out at a key wait
constexpr int kCannotStartReturn = 4;  // SAVEREST could not start the program its request names
}  // namespace exit_status

class ProgramExit : public std::runtime_error {
 public:
  explicit ProgramExit(int status, const std::string& why = "program end")
      : std::runtime_error(why), status_(status) {}
  // An end the user must be told of: main writes `why` on standard error
  // once the terminal is restored.
  ProgramExit(int status, const std::string& why, bool report)
      : std::runtime_error(why), status_(status), report_(report) {}
  int status() const { return status_; }
  bool report() const { return report_; }

 private:
  int status_;
  bool report_ = false;
};

}  // namespace virn
