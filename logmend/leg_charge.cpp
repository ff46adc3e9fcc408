#include "logmend/leg_charge.h"

#include <cmath>

#include "core/numtext.h"
#include "logmend/formats.h"
#include "tables/code_tables.h"
#include "tables/money.h"

namespace virn::logmend {

namespace {

const std::string kZeroAmount = "    0.00";

bool is_distance_basis(char b) { return b == 'N' || b == 'S' || b == 'K'; }

std::string left14(std::string_view s) { return pad_right(std::string(s.substr(0, std::min<std::size_t>(s.size(), 14))), 14); }

bool filled(const std::string& id) { return !trim(id).empty(); }

}  // namespace

// A passenger's amount: below 1.00 the text "0.00".
static std::string row_amount(const SharedSettings& settings, float amount) {
  return amount < 1.0f ? kZeroAmount : money8(settings, amount);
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

float ChargeTables::table_rate(float q) const {
  for (const Rate& r : rates_)
    if (r.low <= q && q <= r.high && r.rate != 0) return r.rate;
  return 0;
}

std::optional<float> ChargeTables::standard_charge(std::string_view from, std::string_view to) const {
  const std::string f = trim(from), t = trim(to);
  for (const Route& r : routes_)
    if (SAMEAPT(r.from, f) && SAMEAPT(r.to, t)) return r.amount;
  return std::nullopt;
}

// --- the leg charge function -------------------------------------------------------------

float statute_miles(float nautical) { return std::floor(nautical * 1.1508f + 0.5f); }
float kilometres(float nautical) { return std::floor(nautical * 1.852f + 0.5f); }

float leg_charge(char b, char m, float q, std::string_view from, std::string_view to, float rate,
                 const ChargeTables& tables, SiflSource& sifl) {
  if (m == 'S') return sifl.value(statute_miles(q), b);
  if (b == 'S') q = statute_miles(q);
  if (b == 'K') q = kilometres(q);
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
  std::string text;
  int w = 8;
  float v = amount;
  DOLDEC(settings, v, text, w);
  // An amount of 100,000.00 and more keeps its digits at width 10.
  if (v == 0 && trim(text).empty()) {
    float wide_value = amount;
    std::string wide;
    int wide_w = 10;
    DOLDEC(settings, wide_value, wide, wide_w);
    if (!trim(wide).empty()) {
      if (shown != nullptr) *shown = wide_value;
      return wide;
    }
  }
  if (shown != nullptr) *shown = v;
  return text;
}

float rounded(const SharedSettings& settings, float amount) {
  float r = 0;
  money_rounded(settings, amount, 10, r);
  return r;
}

std::string row_line(int j, const PassengerRow& row) {
  return "in paxcodes: " + std::to_string(j) + " " + row.id + " " + std::string(1, row.code) + " " +
         row.charged_to + " " + row.department + " " + std::string(1, row.employee_code) + " " + row.amount;
}

// --- one leg ---------------------------------------------------------------------------------

LegResult compute_leg(const SharedSettings& settings, const LegInputs& in, const std::string& leg,
                      std::string& leg_companion, std::string& purpose, const ChargeTables& tables,
                      SiflSource& sifl, PassengerLookup& passengers, DepartmentFile& departments) {
  using namespace logsheet;
  LegResult out;
  auto value_of = [&](const std::string& text) { return money_value(settings, text); };

  // Step 1. An unentered or negative distance is no distance.
  const int16_t stored_distance = field_int(leg, kDistance);
  const float distance = (stored_distance < 0 || stored_distance == kTwoBlanks) ? 0.0f : float(stored_distance);
  const float block = static_cast<float>(counted_hours(field_int(leg, kBlockTime)));
  float flight = static_cast<float>(counted_hours(field_int(leg, kFlightTime)));
  if (in.hobbs) {
    const std::string hobbs_bytes = field_text(leg, kHobbsTime);
    const float h = field_single(leg, kHobbsTime);
    flight = (hobbs_bytes != std::string(4, ' ') && h > 0.01f) ? std::floor(h * 10 + 0.5f) / 10 : 0.0f;
  }

  // Step 2: the trip values, each from the purpose record when it holds one.
  const auto trip = [&](Field f, const std::string& fallback) {
    const std::string t = field_text(purpose, f);
    return trim(t).empty() ? fallback : t;
  };
  char basis = trim(field_text(purpose, purpose::kChargeBasis)).empty() ? ' ' : field_text(purpose, purpose::kChargeBasis)[0];
  const std::string method_text = trip(purpose::kChargeMethod, in.default_method);
  const char method = method_text.empty() ? ' ' : method_text[0];
  const std::string rate_text = trip(purpose::kChargeRate, in.default_rate);
  const std::string extra_text = field_text(purpose, purpose::kExtraCharges);
  const float extra = trim(extra_text).empty() ? 0.0f : value_of(extra_text);
  out.method = method;
  if (method == 'A') out.authorizer = field_text(leg, kAuthorizerId);
  const std::string& authorizer = out.authorizer;

  // Step 3.
  const int seats = in.seats;
  auto& rows = out.rows;
  for (int j = 1; j <= seats; ++j) {
    PassengerRow& row = rows[j - 1];
    const std::string id = field_text(leg, kPassengerIds.at(j));
    if (!filled(id)) continue;
    row.id = id;
    row.code = 'N';
    row.charged_to = method == 'R' ? field_text(leg, kPassengerIds.at(1)) : method == 'A' ? authorizer : id;
    if (auto p = passengers.find(row.charged_to)) {
      row.department = left14(p->department);
      row.employee_code = p->employee_code;
    }
  }
  // Step 5. The department pointers of the companion record do not enter
  // the rows: without "AUTH" the purpose block's charged-to ID and
  // department replace what a pointer would set, and with "AUTH" a pointer
  // left by an earlier run would blank the charged-to ID, write that blank
  // into the purpose blocks (who pays is lost) and give a second run other
  // figures than the first.
  for (int j = 1; j <= seats; ++j) {
    PassengerRow& row = rows[j - 1];
    const Field block_field = purpose::kPassengerBlocks.at(j);
    const std::string block = field_text(purpose, block_field);
    if (!in.authorizer_flag) {
      row.charged_to = field_text(block, purpose::kChargedTo);
      row.department = field_text(block, purpose::kDepartmentCode);
    }
    row.code = field_text(block, purpose::kChargeCode)[0];
    const float stored_charge = field_single(leg_companion, companion::kPassengerCharges.at(j));
    if (stored_charge != 0) row.amount = money8(settings, stored_charge);
  }

  // Step 6.
  if (basis == 'M') basis = in.distance_unit;
  if (basis == 'D') basis = 'N';
  if (basis == 'H') basis = 'F';

  // Step 7. A leg whose authorizer is not found keeps its blocks and
  // pointers: there is no department to charge them to.
  if (in.authorizer_flag && filled(authorizer)) {
    if (auto a = passengers.find(authorizer)) {
      const std::string department = left14(a->department);
      const long record = departments.find_or_append(department);
      for (int j = 1; j <= seats; ++j) {
        const Field block_field = purpose::kPassengerBlocks.at(j);
        std::string block = field_text(purpose, block_field);
        put_text(block, purpose::kChargedTo, rows[j - 1].charged_to);
        put_text(block, purpose::kDepartmentCode, department);
        put_text(purpose, block_field, block);
        put_int(leg_companion, companion::kDepartmentPointers.at(j), int(record));
      }
      out.purpose_changed = true;
      out.companion_changed = true;
    }
  }

  // Step 8.
  for (int j = 1; j <= seats; ++j) {
    PassengerRow& row = rows[j - 1];
    row.employee_code = ' ';
    const std::string& who = filled(row.charged_to) ? row.charged_to : row.id;
    if (!filled(who)) continue;
    if (auto p = passengers.find(who)) row.employee_code = p->employee_code;
  }

  // Step 9.
  char m = 'F';
  float rate = value_of(rate_text);
  const std::string rate_trimmed = trim(rate_text);
  if (!rate_trimmed.empty() && (rate_trimmed[0] == 'T' || rate_trimmed[0] == 'Z' || rate_trimmed[0] == 'R')) {
    m = rate_trimmed[0];
    rate = 0;
  }
  float q = 0;
  if (is_distance_basis(basis)) q = distance;
  if (basis == 'B') q = block;
  if (basis == 'F') q = flight;
  if (basis == 'C') m = 'C';
  const std::string from = field_text(leg, kDeparture), to = field_text(leg, kArrival);
  out.raw_charge = leg_charge(basis, m, q, from, to, rate, tables, sifl);
  const float L = out.raw_charge < 1.0f ? 0.0f : out.raw_charge;
  out.leg_charge = L;

  // Step 10.
  std::vector<std::string> department_list;
  int n = 0;
  for (int j = 1; j <= seats; ++j) {
    const PassengerRow& row = rows[j - 1];
    if (!filled(row.id) || row.code != 'N') continue;
    ++n;
    bool seen = false;
    for (const std::string& d : department_list) seen = seen || d == row.department;
    if (!seen) department_list.push_back(row.department);
  }
  out.charged = n;
  const int g = static_cast<int>(department_list.size());

  // Step 11.
  float A = method == 'A' ? L + extra : 0.0f;
  float T = A;
  const float e = n > 0 ? extra / float(n) : 0.0f;

  // Step 12.
  std::size_t next_department = 0;
  int authorizer_row = -1;
  for (int j = 1; j <= seats; ++j) {
    PassengerRow& row = rows[j - 1];
    if (!filled(row.id)) {
      row.amount = kZeroAmount;
      continue;
    }
    float s = 0;
    switch (row.code) {
      case 'N':
        if (method == 'S' || method == 'Y') {
          s = (L + extra) / float(n);
        } else if (method == 'R' || method == 'A') {
          s = (method == 'R' && j == 1) ? L + extra : 0.0f;
        } else if (method == 'G') {
          if (next_department < department_list.size() && row.department == department_list[next_department]) {
            s = (L + extra) / float(g);
            ++next_department;
          }
        } else {
          s = L + e;
        }
        break;
      case 'S':
        s = leg_charge(row.employee_code, 'S', distance, from, to, rate, tables, sifl);
        break;
      case 'U':
        s = value_of(row.amount);
        break;
      case 'C':
        s = leg_charge('C', 'C', q, from, to, rate, tables, sifl);
        break;
      default:
        s = 0;
    }
    float shown = 0;
    const std::string text = money8(settings, s, &shown);
    T += shown;
    if (row.code != 'U') row.amount = s < 1.0f ? kZeroAmount : text;
    if ((method == 'R' || method == 'A') && row.code != 'S' &&
        ((method == 'R' && row.charged_to == rows[0].charged_to) || (method == 'A' && row.charged_to == authorizer))) {
      A = rounded(settings, A) + value_of(row.amount);
      if (row.code == 'N') row.amount = kZeroAmount;
      if (row.id == authorizer) authorizer_row = j - 1;
    }
  }
  // Step 13.
  A = rounded(settings, A);
  T = rounded(settings, T);

  // Step 14.
  if ((method == 'G' || method == 'S') && n > 0) {
    const int d = method == 'G' ? g : n;
    if (d >= 1) {
      const float c = rounded(settings, (L + extra) / float(d));
      const float r = (L + extra) - float(d) * c;
      A += r;
      T += r;
      for (int j = 1; j <= seats; ++j) {
        PassengerRow& row = rows[j - 1];
        if (filled(row.id) && row.code == 'N') {
          row.amount = row_amount(settings, value_of(row.amount) + r);
          break;
        }
      }
    }
  }
  // Step 15.
  if (method == 'R' && filled(rows[0].id) && rows[0].code == 'N') rows[0].amount = row_amount(settings, A);
  // Step 16.
  if (method == 'A' || method == 'R') {
    out.payer_total = money10(settings, A);
    if (method == 'A' && authorizer_row >= 0) {
      const std::string cut = out.payer_total.substr(2);
      rows[authorizer_row].amount = trim(out.payer_total).empty()       ? kZeroAmount
                                    : trim(out.payer_total).size() <= 8 ? cut
                                                                        : out.payer_total;
    }
  }
  out.all_total = money10(settings, T);
  return out;
}

}  // namespace virn::logmend
