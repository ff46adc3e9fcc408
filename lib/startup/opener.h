// The shared file opener: every file of LOGMEND and MAKMOD is opened and
// removed here, and every error raised while it works is repaired, put to the
// user on row 25, or ends the program with a full-screen report.
#pragma once

#include <stdexcept>
#include <string>

#include "core/runtime.h"

namespace virn {

// option = action * 10 + drive code. Actions: 0 open, 3 remove. Drive codes:
// 0 plain; 1 / 2 plain with "A:" / "B:" in front when the current drive is
// no fixed disk; 3 shared on a network installation; 4 shared always.
namespace opener_option {
constexpr int kPlain = 0;
constexpr int kPlainDriveA = 1;
constexpr int kPlainDriveB = 2;
constexpr int kSharedOnNetwork = 3;
constexpr int kShared = 4;
constexpr int kRemove = 30;
}  // namespace opener_option

// mode: "R" record file, "O" sequential output (upper-cased in place). name
// may come back shortened to an 8-character stem. drive receives "A:" or
// "B:" when that letter went in front of the name, else "@". Does not return
// when the user gives up after an error or the error cannot be repaired: the
// program ends (ProgramExit, status 1) with every file closed. A refusal
// (70) names its cause: a file in use at another station gets the "in use
// elsewhere" texts, a file, folder or disk that cannot be written texts that
// say it is read-only. In a run
// without dialogue (Runtime::no_dialogue) the retry question is answered "N"
// unasked and the fatal report goes to standard error without a key wait.
void OPENER(Runtime& rt, std::string& mode, int file_number, std::string& name, int record_length,
            int option, std::string& drive);

// A file another station holds (a sharing or lock conflict, code 70), met
// by OPENER in a run without dialogue while an InUseComesBack lives: the
// caller skips the work the file belongs to instead of the program ending.
class FileInUseElsewhere : public std::runtime_error {
 public:
  explicit FileInUseElsewhere(std::string open_name)
      : std::runtime_error("in use elsewhere: " + open_name), open_name_(std::move(open_name)) {}
  // The name the opener handed to the operating system.
  const std::string& open_name() const { return open_name_; }

 private:
  std::string open_name_;
};

// While it lives, OPENER in a run without dialogue throws FileInUseElsewhere
// for a file in use at another station instead of its fatal end (nothing is
// written about it; any other error ends the program as ever). Interactive
// runs keep the retry question.
class InUseComesBack {
 public:
  explicit InUseComesBack(Runtime& rt) : rt_(rt), before_(rt.in_use_comes_back) { rt.in_use_comes_back = true; }
  ~InUseComesBack() { rt_.in_use_comes_back = before_; }
  InUseComesBack(const InUseComesBack&) = delete;
  InUseComesBack& operator=(const InUseComesBack&) = delete;

 private:
  Runtime& rt_;
  bool before_;
};

// The same without the caller needing the drive.
void OPENER(Runtime& rt, std::string mode, int file_number, std::string& name, int record_length,
            int option);

// A start-up file of the installation (NETPRINT.SYS, COMPANY, the printer
// codes) opened by OPENER as a record file (shared always, unless option
// says otherwise). One the installation
// lacks is made where its folder takes new files, as it always was (other
// programs of the suite may rely on it), and where it cannot be made (a
// read-only folder or disk) it reads as empty: false, and nothing is open.
bool open_startup_file(Runtime& rt, int file_number, std::string name, int record_length,
                       int option = opener_option::kShared);

// The name shortening of the opener: a file part longer than 8 characters
// keeps its first 8 characters and its whole extension.
std::string shorten_name(const std::string& name);

}  // namespace virn
