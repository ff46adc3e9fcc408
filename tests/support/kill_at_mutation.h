// "A kill at any moment" for in-process tests: the k-th call of a Dos
// service that changes a file ends the run there, before that service
// changes anything, as a kill would. The end is a thrown ProgramKilled that
// the test catches; first the Dos is stopped (no service changes anything
// after it) and its work files abandoned (left on disk as a kill leaves
// them, for the next start's stale sweep). Use a fresh Dos after a kill.
//
//   for (int k = 1;; ++k) {
//     Fixture f;  // fresh files and a fresh Dos
//     KillAtMutation kill(f.dos, k);
//     try { operation(f.dos); } catch (const ProgramKilled&) {}
//     ... check the files are the old ones or the new ones ...
//     if (!kill.fired()) break;  // the operation ran to its end
//   }
//
// Whole programs get the same end from VIRN_TEST_KILL_AT_WRITE=k (the
// process ends with status 137 at the k-th change).
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "virn/platform/dos.h"

namespace virn::test {

class ProgramKilled : public std::runtime_error {
 public:
  explicit ProgramKilled(std::string_view what)
      : std::runtime_error("killed before " + std::string(what)) {}
};

class KillAtMutation {
 public:
  // k = 0 only counts. The hook is taken off again when this goes.
  KillAtMutation(Dos& dos, int k);
  ~KillAtMutation();
  KillAtMutation(const KillAtMutation&) = delete;
  KillAtMutation& operator=(const KillAtMutation&) = delete;

  // The changes seen since this was made (the killed one included).
  int count() const { return count_; }
  bool fired() const { return fired_; }
  // The name of the service the kill came before ("" while none).
  const std::string& killed_before() const { return killed_before_; }

 private:
  Dos& dos_;
  int k_;
  int count_ = 0;
  bool fired_ = false;
  std::string killed_before_;
};

}  // namespace virn::test
