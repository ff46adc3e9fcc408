/*
 * Turns the letters of a command tail into run flags, and a set of flags into the one operation an
 * aircraft gets. Both apply functions set flags and clear none, so flags set by the caller stay.
 * The check words must be applied after the first words, because they look at structure_check. The
 * two predicates at the end build on operation_of, which alone decides the order of precedence.
 */
#include "logmend/command_words.h"

namespace virn::logmend {

bool tail_has(std::string_view tail, std::string_view word) {
  return tail.find(word) != std::string_view::npos;
}

bool batch_tail(std::string_view tail) { return tail_has(tail, "ALL"); }

void apply_first_words(std::string_view tail, RunFlags& flags) {
  if (tail_has(tail, "AUTH")) flags.authorizer = true;
  if (tail_has(tail, "DACCUM")) flags.delete_accumulations = true;
  if (tail_has(tail, "ACCUM")) flags.rebuild_accumulations = true;
  if (tail_has(tail, "CHECK")) flags.structure_check = true;
  if (tail_has(tail, "BLOCKID")) flags.block_time = true;
  if (tail_has(tail, "DEBUG")) flags.trace = true;
  if (batch_tail(tail)) flags.batch = true;
}

void apply_check_words(std::string_view tail, RunFlags& flags) {
  if (flags.structure_check) return;
  if (tail_has(tail, "HOBB")) flags.hobbs = true;
  if (tail_has(tail, "PAX")) flags.flight_type = true;
  if (tail_has(tail, "CHARGE")) flags.charge_rates = true;
  if (tail_has(tail, "CREW")) flags.crew_duty = true;
}

Operation operation_of(const RunFlags& flags) {
  // The deletion is tested first: "DACCUM" sets both accumulation flags.
  if (flags.delete_accumulations) return Operation::kDeleteAccumulations;
  if (flags.rebuild_accumulations) return Operation::kRebuildAccumulations;
  // The pointer and block-time walk comes before the structure check.
  if (flags.clear_purpose_pointers || flags.block_time || flags.clear_department_pointers ||
      flags.rebuild_purpose_pointers || !flags.structure_check) {
    // An empty set of flags also ends here, since an unset structure_check is enough.
    return Operation::kChargesAndPointers;
  }
  return Operation::kStructureCheck;
}

bool runs_charge_walk(const RunFlags& flags) {
  return operation_of(flags) == Operation::kChargesAndPointers && !flags.rebuild_purpose_pointers &&
         !flags.structure_check;
}

bool runs_structure_check(const RunFlags& flags) {
  const Operation op = operation_of(flags);
  // "BLOCKID CHECK" dispatches to kChargesAndPointers, so the second half is what finds its
  // structure check; the charge walk is then off.
  return op == Operation::kStructureCheck ||
         (op == Operation::kChargesAndPointers && flags.structure_check && !flags.rebuild_purpose_pointers);
}

}  // namespace virn::logmend
