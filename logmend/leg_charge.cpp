#include "logmend/leg_charge.h"

#include <algorithm>
#include <cmath>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "tables/code_tables.h"
#include "tables/money.h"

namespace virn::logmend {

namespace {

const std::string kZeroAmount = "    0.00";

bool is_distance_basis(char b) { return b == 'N' || b == 'S' || b == 'K'; }

// Step 10 compares departments as whole strings, so a looked-up name is cut or padded to one
// width.
std::string left14(std::string_view s) { return pad_right(std::string(s.substr(0, std::min<std::size_t>(s.size(), 14))), 14); }

bool filled(std::string_view id) { return !all_blanks(id); }
template <std::size_t N>
bool filled(const RowText<N>& id) {
  return !id.blank();
}

}  // namespace

// The amount in 8 characters, in 10 when 8 cannot hold it (an amount of
// 100,000.00 and more keeps its digits), blanks when neither can.
static void show8(const SharedSettings& settings, float amount, MoneyText<10>& out) {
  // Below 0.01 every width shows blanks.
  if (amount >= 0.01f) {
    out.show(settings, amount, 8);
    if (!out.blank()) return;
    out.show(settings, amount, 10);
    if (!out.blank()) return;
  }
  out.assign("        ", 0.0f);
}

// "0.00", and the value it shows.
static void zero_amount(MoneyText<10>& out) { out.assign(kZeroAmount, 0.0f); }

// A passenger's amount: below 1.00 the text "0.00".
static void row_amount(const SharedSettings& settings, float amount, MoneyText<10>& out) {
  if (amount < 1.0f) zero_amount(out);
  else show8(settings, amount, out);
}

// --- the charge tables -----------------------------------------------------------------

ChargeTables::ChargeTables(const std::vector<std::string>& rate_records,
                           const std::vector<std::string>& standard_records) {
  for (const std::string& r : rate_records) {
    if (ends_table(r)) break;
    rates_.push_back({static_cast<float>(val(field_text(r, charge_rate::kLow))),
                      static_cast<float>(val(field_text(r, charge_rate::kHigh))),
                      static_cast<float>(val(field_text(r, charge_rate::kRate)))});
  }
  for (const std::string& r : standard_records) {
    if (ends_table(r)) break;
    routes_.push_back({trim(field_text(r, standard_charge::kFrom)), trim(field_text(r, standard_charge::kTo)),
                       static_cast<float>(val(field_text(r, standard_charge::kAmount)))});
  }
}

// Both ends of a range count: with ranges 0-100 and 100-200, a q of 100 takes the first record's
// rate unless that is 0. The distances compute_leg sends here are whole numbers, so ranges 0-99
// and 100-199 leave no gap.
float ChargeTables::table_rate(float q) const {
  for (const Rate& r : rates_)
    if (r.low <= q && q <= r.high && r.rate != 0) return r.rate;
  return 0;
}

std::optional<float> ChargeTables::standard_charge(std::string_view from, std::string_view to) const {
  const std::string_view f = trimmed(from), t = trimmed(to);
  for (const Route& r : routes_)
    if (SAMEAPT(r.from, f) && SAMEAPT(r.to, t)) return r.amount;
  return std::nullopt;
}

// --- the leg charge function -------------------------------------------------------------

float statute_miles(float nautical) { return std::floor(nautical * 1.1508f + 0.5f); }
// Adding 0.5 before the floor rounds to the nearest whole: 100 nautical miles are 185.2 km and
// give 185, and statute_miles makes 115 of 115.08.
float kilometres(float nautical) { return std::floor(nautical * 1.852f + 0.5f); }

float leg_charge(char b, char m, float q, std::string_view from, std::string_view to, float rate,
                 const ChargeTables& tables, SiflSource& sifl) {
  // Here b is an employee code. Returning first keeps a code of 'S' or 'K' from being taken for a
  // distance unit below, which would convert the distance a second time.
  if (m == 'S') return sifl.value(statute_miles(q), b);
  if (b == 'S') q = statute_miles(q);
  if (b == 'K') q = kilometres(q);
  // From here q is in the unit of the basis, so the table is searched with the converted distance:
  // 100 nautical miles on basis 'S' look up 115, and at a table rate of 0.50 'T' gives 57.50 where
  // 'Z' gives 0.50.
  switch (m) {
    case 'F':
      return (b == 'B' || b == 'F' || is_distance_basis(b)) ? rate * q : kBasisRefused;
    case 'T':
    case 'R':
      return is_distance_basis(b) ? q * tables.table_rate(q) : kBasisRefused;
    case 'Z':
      return is_distance_basis(b) ? tables.table_rate(q) : kBasisRefused;
    case 'C':
      if (b != 'C') return kBasisRefused;
      if (auto amount = tables.standard_charge(from, to)) return *amount;
      return kBasisRefused;
    default:
      return kMethodUnknown;
  }
}

// --- money texts ---------------------------------------------------------------------------

std::string money10(const SharedSettings& settings, float amount) {
  std::string text;
  int w = 10;
  DOLDEC(settings, amount, text, w);
  return text;
}

std::string money8(const SharedSettings& settings, float amount, float* shown) {
  MoneyText<10> text(8);
  show8(settings, amount, text);
  if (shown != nullptr) *shown = text.value();
  return text.str();
}

float rounded(const SharedSettings& settings, float amount) {
  float r = 0;
  money_rounded(settings, amount, 10, r);
  return r;
}

std::string row_line(int j, const PassengerRow& row) {
  return "in paxcodes: " + std::to_string(j) + " " + row.id.str() + " " + std::string(1, row.code) + " " +
         row.charged_to.str() + " " + row.department.str() + " " + std::string(1, row.employee_code) + " " +
         row.amount.str();
}

// --- one leg ---------------------------------------------------------------------------------

Spread spread_of(char method) {
  switch (method) {
    case 'A':
      return Spread::kAuthorizer;
    case 'R':
      return Spread::kRequester;
    case 'S':
    case 'Y':
      return Spread::kShared;
    case 'G':
      return Spread::kByDepartment;
    default:
      return Spread::kEachPassenger;
  }
}

namespace {

// The leg's quantities: distance (nautical miles), block and flight hours.
struct Quantities {
  float distance = 0;
  float block = 0;
  float flight = 0;
};

Quantities quantities_of(const std::string& leg, bool hobbs) {
  using namespace logsheet;
  Quantities q;
  // An unentered or negative distance is no distance.
  const int16_t stored_distance = field_int(leg, kDistance);
  q.distance = (stored_distance < 0 || stored_distance == kTwoBlanks) ? 0.0f : float(stored_distance);
  q.block = static_cast<float>(counted_hours(field_int(leg, kBlockTime)));
  q.flight = static_cast<float>(counted_hours(field_int(leg, kFlightTime)));
  if (hobbs) {
    const FieldBytes hobbs_bytes(leg, kHobbsTime);
    const float h = field_single(leg, kHobbsTime);
    q.flight = (hobbs_bytes.view() != "    " && h > 0.01f) ? std::floor(h * 10 + 0.5f) / 10 : 0.0f;
  }
  return q;
}

// The trip values of the purpose record, each from the record when it holds
// one; the method and rate fall back on the aircraft's, the basis on none.
struct Trip {
  char basis = ' ';
  char method = ' ';
  std::string rate_text;
  float extra = 0;
};

Trip trip_of(const SharedSettings& settings, const std::string& purpose, const LegInputs& in) {
  const auto from_record = [](const FieldBytes& t, std::string_view fallback) {
    return all_blanks(t) ? fallback : t.view();
  };
  Trip trip;
  const FieldBytes basis(purpose, purpose::kChargeBasis);
  trip.basis = all_blanks(basis) ? ' ' : basis[0];
  const FieldBytes method_bytes(purpose, purpose::kChargeMethod);
  const std::string_view method = from_record(method_bytes, in.default_method);
  trip.method = method.empty() ? ' ' : method[0];
  const FieldBytes rate_bytes(purpose, purpose::kChargeRate);
  trip.rate_text = from_record(rate_bytes, in.default_rate);
  const FieldBytes extra(purpose, purpose::kExtraCharges);
  trip.extra = all_blanks(extra) ? 0.0f : money_value(settings, extra);
  // "M" is the company's distance unit, "D" nautical miles, "H" flight hours.
  if (trip.basis == 'M') trip.basis = in.distance_unit;
  if (trip.basis == 'D') trip.basis = 'N';
  if (trip.basis == 'H') trip.basis = 'F';
  return trip;
}

// The rows from the leg's passenger slots and the purpose blocks: who pays
// and which department, the charge code, a stored charge.
//
// The department pointers of the companion record do not enter the rows:
// without "AUTH" the purpose block's charged-to ID and department replace
// what a pointer would set, and with "AUTH" a pointer left by an earlier run
// would blank the charged-to ID, write that blank into the purpose blocks
// (who pays is lost) and give a second run other figures than the first.
void rows_from_the_leg(const SharedSettings& settings, const LegInputs& in, const std::string& leg,
                       const std::string& leg_companion, const std::string& purpose, Spread spread,
                       const std::string& authorizer, PassengerLookup& passengers, LegResult& out) {
  using namespace logsheet;
  for (int j = 1; j <= in.seats; ++j) {
    PassengerRow& row = out.rows[std::size_t(j - 1)];
    RowText<5> id;
    id.assign_field(leg, kPassengerIds.at(j));
    if (!filled(id)) continue;
    row.id = id;
    row.code = 'N';
    if (spread == Spread::kRequester) row.charged_to.assign_field(leg, kPassengerIds.at(1));
    else if (spread == Spread::kAuthorizer) row.charged_to = authorizer;
    else row.charged_to = id;
    if (const PassengerFacts* p = passengers.facts(row.charged_to)) {
      row.department.assign_padded(p->department);
      row.employee_code = p->employee_code;
    }
  }
  for (int j = 1; j <= in.seats; ++j) {
    PassengerRow& row = out.rows[std::size_t(j - 1)];
    const Field block = purpose::kPassengerBlocks.at(j);
    if (!in.authorizer_flag) {
      row.charged_to.assign_field(purpose, within(block, purpose::kChargedTo));
      row.department.assign_field(purpose, within(block, purpose::kDepartmentCode));
    }
    const std::string_view code = field_inside(purpose, within(block, purpose::kChargeCode));
    row.code = code.empty() ? '\0' : code[0];
    // Only a typed amount ("U") of a passenger's row keeps what is stored:
    // the spread gives every other row its amount.
    if (!filled(row.id) || row.code != 'U') continue;
    const float stored_charge = field_single(leg_companion, companion::kPassengerCharges.at(j));
    if (stored_charge != 0) show8(settings, stored_charge, row.amount);
  }
}

// "AUTH": every row is charged to the authorizer's department, in the
// purpose blocks and the department pointers. A leg whose authorizer is not
// found keeps its blocks and pointers: there is no department to charge
// them to.
void charge_to_the_authorizer(const LegInputs& in, const std::string& authorizer, std::string& leg_companion,
                              std::string& purpose, PassengerLookup& passengers, DepartmentFile& departments,
                              LegResult& out) {
  if (!in.authorizer_flag || !filled(authorizer)) return;
  const PassengerFacts* a = passengers.facts(authorizer);
  if (a == nullptr) return;
  const std::string department = left14(a->department);
  const long record = departments.find_or_append(department);
  for (int j = 1; j <= in.seats; ++j) {
    const Field block_field = purpose::kPassengerBlocks.at(j);
    std::string block = field_text(purpose, block_field);
    put_text(block, purpose::kChargedTo, out.rows[std::size_t(j - 1)].charged_to);
    put_text(block, purpose::kDepartmentCode, department);
    put_text(purpose, block_field, block);
    put_int(leg_companion, companion::kDepartmentPointers.at(j), int(record));
  }
  out.purpose_changed = true;
  out.companion_changed = true;
}

// The employee code of whoever pays for a row, else of the passenger.
void employee_codes(const LegInputs& in, PassengerLookup& passengers, LegResult& out) {
  for (int j = 1; j <= in.seats; ++j) {
    PassengerRow& row = out.rows[std::size_t(j - 1)];
    row.employee_code = ' ';
    const RowText<5>& who = filled(row.charged_to) ? row.charged_to : row.id;
    if (!filled(who)) continue;
    if (const PassengerFacts* p = passengers.facts(who)) row.employee_code = p->employee_code;
  }
}

// What the leg charge function is asked: the method letter the rate text
// selects ("F" rate x quantity, or "T", "Z", "R" by table with rate 0; "C"
// for basis "C"), the rate and the quantity of the basis.
struct ChargeQuestion {
  char method = 'F';
  float rate = 0;
  float quantity = 0;
};

ChargeQuestion question_of(const SharedSettings& settings, const Trip& trip, const Quantities& q) {
  ChargeQuestion c;
  c.rate = money_value(settings, trip.rate_text);
  // The first character of the trimmed rate text.
  const std::size_t first = trip.rate_text.find_first_not_of(' ');
  const char letter = first == std::string::npos ? ' ' : trip.rate_text[first];
  if (letter == 'T' || letter == 'Z' || letter == 'R') {
    c.method = letter;
    c.rate = 0;
  }
  if (is_distance_basis(trip.basis)) c.quantity = q.distance;
  if (trip.basis == 'B') c.quantity = q.block;
  if (trip.basis == 'F') c.quantity = q.flight;
  if (trip.basis == 'C') c.method = 'C';
  return c;
}

// The departments of the rows charged a share ("N"), in row order, each
// once: the first row of each (only the first `count` are set, so nothing
// is cleared first).
struct ChargedDepartments {
  std::array<uint8_t, kPassengerRows> rows;
  std::size_t count = 0;
  std::size_t size() const { return count; }
  std::string_view code(const LegResult& out, std::size_t k) const { return out.rows[rows[k]].department; }
};

ChargedDepartments charged_departments(const LegInputs& in, LegResult& out) {
  ChargedDepartments list;
  int n = 0;
  for (int j = 1; j <= in.seats; ++j) {
    const PassengerRow& row = out.rows[std::size_t(j - 1)];
    if (!filled(row.id) || row.code != 'N') continue;
    ++n;
    const std::string_view department = row.department;
    std::size_t k = 0;
    while (k < list.count && list.code(out, k) != department) ++k;
    if (k == list.count) list.rows[list.count++] = uint8_t(j - 1);
  }
  out.charged = n;
  return list;
}

// The running totals of the spread: the payer's (authorizer or requester)
// and everybody's.
struct Totals {
  float payer = 0;
  float all = 0;
  int payer_row = -1;  // the authorizer's own row, when he flies
};

// The text of a row's share: rows charged alike have the same share, and
// its text is made once.
class ShareTexts {
 public:
  explicit ShareTexts(const SharedSettings& settings) : settings_(settings) {}
  const MoneyText<10>& of(float share) {
    if (!(share == share_)) {
      show8(settings_, share, text_);
      share_ = share;
    }
    return text_;
  }

 private:
  const SharedSettings& settings_;
  float share_ = std::nanf("");  // none yet
  MoneyText<10> text_{8};
};

// What a row charged a share ("N") pays under the leg's spread: by
// department, the first row of each charged department in row order pays
// the department's share.
class ChargedShares {
 public:
  ChargedShares(Spread spread, float charge, float extra, int charged, const ChargedDepartments& departments,
                const LegResult& out)
      : spread_(spread),
        charge_(charge),
        extra_(extra),
        charged_(charged),
        each_extra_(charged > 0 ? extra / float(charged) : 0.0f),
        departments_(departments),
        out_(out) {}

  float of(int j, const PassengerRow& row) {
    const float L = charge_, extra = extra_;
    switch (spread_) {
      case Spread::kShared:
        return (L + extra) / float(charged_);
      case Spread::kRequester:
        return j == 1 ? L + extra : 0.0f;
      case Spread::kAuthorizer:
        return 0;
      case Spread::kByDepartment:
        if (next_department_ < departments_.size() && row.department == departments_.code(out_, next_department_)) {
          ++next_department_;
          return (L + extra) / float(departments_.size());
        }
        return 0;
      case Spread::kEachPassenger:
        return L + each_extra_;
    }
    return 0;
  }

 private:
  Spread spread_;
  float charge_, extra_;
  int charged_;
  float each_extra_;  // the extra charges' share of a row
  const ChargedDepartments& departments_;
  const LegResult& out_;
  std::size_t next_department_ = 0;
};

// Each row's share by its charge code and the leg's spread.
Totals spread_the_charge(const SharedSettings& settings, const LegInputs& in, const Trip& trip, Spread spread,
                         const std::string& authorizer, const ChargeQuestion& question, const Quantities& q,
                         std::string_view from, std::string_view to, const ChargeTables& tables, SiflSource& sifl,
                         const ChargedDepartments& departments, LegResult& out) {
  const bool payer_pays = spread == Spread::kAuthorizer || spread == Spread::kRequester;
  Totals t;
  t.payer = spread == Spread::kAuthorizer ? out.leg_charge + trip.extra : 0.0f;
  t.all = t.payer;
  ChargedShares charged(spread, out.leg_charge, trip.extra, out.charged, departments, out);
  ShareTexts shares(settings);
  for (int j = 1; j <= in.seats; ++j) {
    PassengerRow& row = out.rows[std::size_t(j - 1)];
    if (!filled(row.id)) {
      zero_amount(row.amount);
      continue;
    }
    float s = 0;
    switch (row.code) {
      case 'N':
        s = charged.of(j, row);
        break;
      case 'S':
        s = leg_charge(row.employee_code, 'S', q.distance, from, to, question.rate, tables, sifl);
        break;
      case 'U':
        s = row.amount.value();
        break;
      case 'C':
        s = leg_charge('C', 'C', question.quantity, from, to, question.rate, tables, sifl);
        break;
      default:
        s = 0;
    }
    // A typed amount keeps its text; everybody's total takes what the
    // share shows.
    const MoneyText<10>& shown = shares.of(s);
    t.all += shown.value();
    if (row.code != 'U') {
      if (s < 1.0f) zero_amount(row.amount);
      else row.amount = shown;
    }
    const bool paid_by_payer = (spread == Spread::kRequester && row.charged_to == out.rows[0].charged_to) ||
                               (spread == Spread::kAuthorizer && row.charged_to == authorizer);
    if (payer_pays && row.code != 'S' && paid_by_payer) {
      t.payer = rounded(settings, t.payer) + row.amount.value();
      if (row.code == 'N') zero_amount(row.amount);
      if (row.id == authorizer) t.payer_row = j - 1;
    }
  }
  t.payer = rounded(settings, t.payer);
  t.all = rounded(settings, t.all);
  return t;
}

// Shared equally under the letter "S" (not "Y"), or by department: what
// the rounding of the shares to cents left over goes to the first "N" row.
void the_remainder(const SharedSettings& settings, const LegInputs& in, char method, float charge, int divisor,
                   Totals& t, LegResult& out) {
  if (!((method == 'G' || method == 'S') && out.charged > 0) || divisor < 1) return;
  const float c = rounded(settings, charge / float(divisor));
  const float r = charge - float(divisor) * c;
  t.payer += r;
  t.all += r;
  for (int j = 1; j <= in.seats; ++j) {
    PassengerRow& row = out.rows[std::size_t(j - 1)];
    if (filled(row.id) && row.code == 'N') {
      row_amount(settings, row.amount.value() + r, row.amount);
      return;
    }
  }
}

// The requester's row shows what he pays; row 0 the totals, the
// authorizer's own row the last 8 characters of his.
void the_payer(const SharedSettings& settings, Spread spread, const Totals& t, LegResult& out) {
  auto& rows = out.rows;
  if (spread == Spread::kRequester && filled(rows[0].id) && rows[0].code == 'N')
    row_amount(settings, t.payer, rows[0].amount);
  if (spread == Spread::kAuthorizer || spread == Spread::kRequester) {
    out.payer_total.show(settings, t.payer, 10);
    if (spread == Spread::kAuthorizer && t.payer_row >= 0) {
      MoneyText<10>& amount = rows[std::size_t(t.payer_row)].amount;
      const std::size_t shown = trimmed(out.payer_total).size();
      if (shown == 0) zero_amount(amount);
      else if (shown <= 8) amount.assign(out.payer_total.view().substr(2), out.payer_total.value());
      else amount.assign(out.payer_total, out.payer_total.value());
    }
  }
  out.all_total.show(settings, t.all, 10);
}

}  // namespace

LegResult compute_leg(const SharedSettings& settings, const LegInputs& in, const std::string& leg,
                      std::string& leg_companion, std::string& purpose, const ChargeTables& tables,
                      SiflSource& sifl, PassengerLookup& passengers, DepartmentFile& departments) {
  // A copy of a blank result (cheaper than making each row's blanks).
  static const LegResult blank;
  LegResult out = blank;
  const Quantities q = quantities_of(leg, in.hobbs);
  const Trip trip = trip_of(settings, purpose, in);
  out.method = trip.method;
  out.spread = spread_of(trip.method);
  if (out.spread == Spread::kAuthorizer) out.authorizer = field_text(leg, logsheet::kAuthorizerId);
  const std::string& authorizer = out.authorizer;

  rows_from_the_leg(settings, in, leg, leg_companion, purpose, out.spread, authorizer, passengers, out);
  charge_to_the_authorizer(in, authorizer, leg_companion, purpose, passengers, departments, out);
  employee_codes(in, passengers, out);

  // The leg charge; below 1.00 it is none.
  const ChargeQuestion question = question_of(settings, trip, q);
  const FieldBytes from(leg, logsheet::kDeparture), to(leg, logsheet::kArrival);
  out.raw_charge = leg_charge(trip.basis, question.method, question.quantity, from, to, question.rate, tables, sifl);
  out.leg_charge = out.raw_charge < 1.0f ? 0.0f : out.raw_charge;

  const ChargedDepartments charged = charged_departments(in, out);
  Totals totals = spread_the_charge(settings, in, trip, out.spread, authorizer, question, q, from, to, tables, sifl,
                                    charged, out);
  const int divisor = trip.method == 'G' ? int(charged.size()) : out.charged;
  the_remainder(settings, in, trip.method, out.leg_charge + trip.extra, divisor, totals, out);
  the_payer(settings, out.spread, totals, out);
  return out;
}

}  // namespace virn::logmend
