// Records of the passenger charge tests: logsheet headers and legs, purpose
// records with their passenger blocks, passenger table records, and the
// suite's rate tables, each built from the few fields a case names.
#pragma once

#include <string>
#include <vector>

#include "logmend/formats.h"

namespace virn::logmend::test {

struct Header {
  std::string key = "900105";   // date key YYMMDD
  std::string number = "00001";
  int legs = 1;
  bool completed = true;
  char hobbs = ' ';
};
std::string header_record(const Header& h);

struct Leg {
  std::vector<std::string> ids;   // slots from 1; "" for an empty slot
  int distance = 100;             // nautical miles; kTwoBlanks for blanks
  int block = 100;                // HHMM
  int flight = 100;
  float hobbs = 0;
  std::string authorizer = "";
  int pointer = 1;                // purpose pointer; -1: blanks
  std::string from = "KABC", to = "XYZ ";
  int type = 1;
  int passengers = -1;            // passenger count; -1: the number of IDs
};
std::string leg_record(const Leg& l);

struct Block {
  char code = 'N';
  std::string charged_to;
  std::string department;
};
struct Purpose {
  std::string key = "900105";
  std::string number = "00001";
  int leg = 1;
  std::string basis = "B", method = "S", rate = "100", extra = "";
  std::vector<Block> blocks = {};  // blocks from 1; the rest blank
};
std::string purpose_record(const Purpose& p);

struct Passenger {
  std::string id, department;     // department: 14
  char employee_code = 'E';
};
std::string passenger_file(const std::vector<Passenger>& list);

// chgrates.dat: low, high, rate; stdcharg.dat: from, to, amount; SIFL.DAT:
// rates, terminal charge, effective date.
struct RateRow {
  int low, high;
  std::string rate;
};
std::string charge_rates_file(const std::vector<RateRow>& rows);
struct Route {
  std::string from, to, amount;
};
std::string standard_charges_file(const std::vector<Route>& rows);
struct SiflRow {
  std::string r1, r2, r3, terminal, effective;
};
std::string sifl_record(const SiflRow& row);
std::string sifl_file(const std::vector<SiflRow>& rows);

// A companion record: no charges, no pointers, a mark in the bytes the
// charges leave alone.
std::string fresh_companion();

// An AIRCRAFT.DAT record with the fields the charges read.
std::string charge_aircraft_record(const std::string& registration, int seats, char method,
                                   const std::string& rate, char hobbs_flag = 'N');

}  // namespace virn::logmend::test
