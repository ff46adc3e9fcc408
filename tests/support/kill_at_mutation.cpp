#include "support/kill_at_mutation.h"

#include <exception>

namespace virn::test {

KillAtMutation::KillAtMutation(Dos& dos, int k) : dos_(dos), k_(k) {
  dos_.set_mutation_hook([this](std::string_view what) {
    ++count_;
    if (fired_ || count_ != k_) return;
    killed_before_ = std::string(what);
    fired_ = true;
    // A killed program changes nothing more: what cleanup code the exception
    // runs through still tries fails, and its work files stay behind.
    dos_.stop_changes();
    dos_.abandon_work_files();
    if (std::uncaught_exceptions() == 0) throw ProgramKilled(what);
  });
}

KillAtMutation::~KillAtMutation() { dos_.set_mutation_hook(nullptr); }

}  // namespace virn::test
