// Small flight logs for the record range and structure check tests: records
// built from a few symbols, each carrying its own mark in every byte the
// check does not interpret, and a companion record carrying the same mark,
// so a test sees at once which old record stands where and whether the
// companion file moved in step.
#pragma once

#include <string>
#include <vector>

#include "logmend/formats.h"
#include "logmend/run_state.h"

namespace virn::logmend::test {

// One record of a fixture logsheet file.
struct Rec {
  enum Kind { kHeader, kLeg, kEnd } kind = kLeg;
  std::string key = "900105";  // headers: date key
  int legs = 1;                // headers: stored leg count
  int type = 1;                // legs: flight type
  int passengers = 2;          // legs
  bool one_slash = false;      // headers: the second slash damaged
};

inline Rec H(std::string key, int legs) { return {Rec::kHeader, std::move(key), legs}; }
inline Rec L(int type = 1, int passengers = 2) { return {Rec::kLeg, "", 0, type, passengers}; }
inline Rec End() { return {Rec::kEnd}; }

// The mark of the i-th record (from 1): a letter pair that fills its bytes.
char mark_of(int i);
// The logsheet record and the companion record of the i-th fixture record.
std::string logsheet_record(const Rec& r, int i);
std::string companion_record(const Rec& r, int i);

struct Fixture {
  std::string logsheet;
  std::string companion;
};
Fixture make_fixture(const std::vector<Rec>& records);

// The mark a logsheet or companion record carries (its byte 1; 0 for NULs).
char mark_in(const std::string& record);
// Record n (from 1) of a file's bytes (NULs past the end).
std::string record_of(const std::string& file, int length, int n);

// Lines and failures as a batch run would show them.
class RecordingReport : public Report {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  void failure(std::string_view text) override { failures.emplace_back(text); }
  void batch_line(std::string_view text) override {
    lines.emplace_back(text);
    batch_only.emplace_back(text);
  }
  void batch_status(std::string_view text) override { batch_line(text); }
  std::vector<std::string> lines;
  std::vector<std::string> batch_only;  // the lines an interactive run shows nowhere
  std::vector<std::string> failures;
};

}  // namespace virn::logmend::test
