// The aircraft work list of one interactive run: the run's own file
// "LMnnnnnn.RPT" (n hexadecimal), created only when absent and held
// exclusively until the run ends, when it is removed. Two stations on one
// data folder thus never process each other's choice, and a list shorter
// than the last never keeps stale aircraft. The shared AIRCRAFT.RPT of the
// recordkeeping program is never written.
#pragma once

#include <string>

#include "core/runtime.h"

namespace virn::logmend {

class WorkList {
 public:
  explicit WorkList(Runtime& rt) : rt_(rt) {}
  ~WorkList() { remove(); }
  WorkList(const WorkList&) = delete;
  WorkList& operator=(const WorkList&) = delete;

  // Creates the file (first call) or empties it (later calls). False when no
  // file could be made: the message is then in failure().
  bool prepare();
  // The DOS name of the file ("LM00A3F2.RPT"); empty before prepare().
  const std::string& name() const { return name_; }
  const std::string& failure() const { return failure_; }
  // Closes and removes the file.
  void remove();

 private:
  Runtime& rt_;
  std::string name_;
  std::string failure_;
  int hold_ = -1;  // the exclusive handle that keeps other stations out
};

// True for a name of the work list's form ("LM" + six hexadecimal digits +
// ".RPT").
bool work_list_name(const std::string& name);

// Removes the work lists a stopped run left in the current folder; a list
// another station holds is its own and stays.
void remove_leftover_work_lists(Runtime& rt);

}  // namespace virn::logmend
