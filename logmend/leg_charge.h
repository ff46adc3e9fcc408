// LOGMEND: what one leg costs and how it is spread over its passengers.
//
// The leg charge comes from the charge basis (block or flight hours, a
// distance, or a standard charge by route) and the rate or rate table of the
// leg's purpose record; with the extra charges it is spread by the charge
// method: shared by the passengers ("S", "Y") or their departments ("G"),
// paid by the authorizer ("A") or the first passenger ("R"), or the whole
// charge for each passenger. A passenger's charge code can replace his share
// with a SIFL value ("S"), a typed amount ("U"), the route's standard charge
// ("C") or nothing ("X"). Every sum of money is rounded to what its money
// text shows (DOLDEC, widths 8 and 10).
#pragma once

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "logmend/formats.h"
#include "logmend/sifl.h"
#include "tables/money.h"

namespace virn::logmend {

inline constexpr int kPassengerRows = 18;

// chgrates.dat and stdcharg.dat as the leg charge reads them: the records
// before the first whose first byte is 26 or lower.
class ChargeTables {
 public:
  ChargeTables() = default;
  ChargeTables(const std::vector<std::string>& rate_records, const std::vector<std::string>& standard_records);
  // The rate of the first record with low <= q <= high and a rate other
  // than 0; 0 when none.
  float table_rate(float q) const;
  // The amount of the first route from `from` to `to` (codes trimmed and
  // compared as SAMEAPT compares them); nothing when none.
  std::optional<float> standard_charge(std::string_view from, std::string_view to) const;

 private:
  struct Rate {
    float low, high, rate;
  };
  struct Route {
    std::string from, to;
    float amount;
  };
  std::vector<Rate> rates_;
  std::vector<Route> routes_;
};

// Where SIFL values come from for the leg being computed: the rates of its
// logsheet date and the multiples of its aircraft.
class SiflSource {
 public:
  virtual ~SiflSource() = default;
  virtual float value(float statute_miles, char employee_code) = 0;
};

inline constexpr float kBasisRefused = -1;   // basis not valid for the method, or nothing found
inline constexpr float kMethodUnknown = -2;

// Nautical miles to statute miles and to kilometres, whole.
float statute_miles(float nautical);
float kilometres(float nautical);

// The leg charge for basis b ("B", "F", "N", "S", "K", "C", or an employee
// code with method "S"), method letter m ("F" rate x quantity, "S" SIFL,
// "T"/"R" quantity x table rate, "Z" table rate, "C" standard charge), the
// quantity (hours, or nautical miles for the distance bases), the leg's
// airport codes and the rate. A SIFL value converts the distance to statute
// miles once, whatever the basis.
float leg_charge(char b, char m, float q, std::string_view from, std::string_view to, float rate,
                 const ChargeTables& tables, SiflSource& sifl);

// A passenger of the passenger code table as the charges need him.
struct PassengerFacts {
  std::string department;  // company name (not stored) + department code, 14
  char employee_code = ' ';
};
class PassengerLookup {
 public:
  virtual ~PassengerLookup() = default;
  // The passenger with the (5-character, blank-padded) ID; nothing when the
  // table has none.
  virtual std::optional<PassengerFacts> find(const std::string& id) = 0;
  // The same without copies: the passenger, valid until the next look-up
  // (a lookup that keeps what it found gives it for longer); null when none.
  virtual const PassengerFacts* facts(std::string_view id) {
    last_ = find(std::string(id));
    return last_ ? &*last_ : nullptr;
  }

 private:
  std::optional<PassengerFacts> last_;
};

// The department file as the charges use it.
class DepartmentFile {
 public:
  virtual ~DepartmentFile() = default;
  virtual long count() = 0;
  // Department n (1..count).
  virtual std::string read(long n) = 0;
  // The first record equal to the code, else a new record after the last;
  // 0 when the code cannot be stored (its first byte would end the data).
  virtual long find_or_append(const std::string& code) = 0;
};

// A text of at most N bytes held in place (a row of a leg result holds
// several; a leg fills and compares them without allocating). A new one is N
// blanks, or `blanks` blanks.
template <std::size_t N>
class RowText {
 public:
  RowText() : RowText(N) {}
  explicit RowText(std::size_t blanks) : size_(blanks) { std::fill_n(bytes_.data(), N, ' '); }
  // The text, cut at N bytes (the texts of a row are never longer).
  RowText& operator=(std::string_view text) {
    size_ = std::min(text.size(), N);
    copy_from(text.data(), size_);
    return *this;
  }
  // A field of a record as field_text reads it: the bytes past a short
  // record's end are NUL.
  void assign_field(std::string_view record, Field f) {
    const std::string_view in = field_inside(record, f);
    if (in.size() >= N && std::size_t(f.width) >= N) {  // the common case: the whole field, N bytes
      size_ = N;
      std::memcpy(bytes_.data(), in.data(), N);
      return;
    }
    size_ = std::min(std::size_t(f.width), N);
    const std::size_t copied = std::min(in.size(), size_);
    copy_from(in.data(), copied);
    std::fill(bytes_.data() + copied, bytes_.data() + size_, '\0');
  }
  // The text cut or blank-padded to N bytes.
  void assign_padded(std::string_view text) {
    size_ = N;
    const std::size_t copied = std::min(text.size(), N);
    copy_from(text.data(), copied);
    std::fill(bytes_.data() + copied, bytes_.data() + N, ' ');
  }
  // Whether the text is all blanks (what trims to nothing).
  bool blank() const {
    if (size_ != N) return all_blanks(view());
    static constexpr std::array<char, N> kBlanks = [] {
      std::array<char, N> b{};
      b.fill(' ');
      return b;
    }();
    return std::memcmp(bytes_.data(), kBlanks.data(), N) == 0;
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  operator std::string_view() const { return view(); }
  std::string str() const { return std::string(view()); }
  friend bool operator==(const RowText& a, const RowText& b) { return a.view() == b.view(); }
  friend bool operator==(const RowText& a, std::string_view b) { return a.view() == b; }
  // Room for a text of n bytes (at most N), which the caller writes.
  char* room(std::size_t n) {
    size_ = std::min(n, N);
    return bytes_.data();
  }

 private:
  // The common lengths (the whole text, 8) as copies of a known size
  // (which the compiler makes a few moves).
  void copy_from(const char* from, std::size_t n) {
    if (n == N) std::memcpy(bytes_.data(), from, N);
    else if (n == 8 && N > 8) std::memcpy(bytes_.data(), from, 8);
    else if (n > 0) std::memcpy(bytes_.data(), from, n);
  }
  std::array<char, N> bytes_;
  std::size_t size_;
};

// A money text of at most N bytes and the value it shows (what
// money_value reads from it), set together: a sum takes the value without
// reading the text back. A new one is `blanks` blanks, the value 0.
template <std::size_t N>
class MoneyText {
 public:
  explicit MoneyText(std::size_t blanks) : text_(blanks) {}
  // DOLDEC's text of the amount in `width` (at most N) bytes and its value.
  void show(const SharedSettings& settings, float amount, int width) {
    value_ = amount;
    DOLDEC(settings, value_, text_.room(std::size_t(width)), width);
  }
  // A text and the value it shows.
  void assign(std::string_view text, float value) {
    text_ = text;
    value_ = value;
  }
  float value() const { return value_; }
  bool blank() const { return text_.blank(); }
  std::string_view view() const { return text_.view(); }
  operator std::string_view() const { return view(); }
  std::string str() const { return text_.str(); }
  friend bool operator==(const MoneyText& a, std::string_view b) { return a.view() == b; }

 private:
  RowText<N> text_;
  float value_ = 0;
};

// One passenger row of a leg.
struct PassengerRow {
  RowText<5> id;
  char code = ' ';
  RowText<5> charged_to;
  RowText<14> department;
  char employee_code = ' ';
  MoneyText<10> amount{8};  // 8, or 10 for an amount 8 cannot hold
};

// What the leg charge depends on besides its records.
struct LegInputs {
  std::string date_key;           // the logsheet's
  bool hobbs = false;             // the header's Hobbs indicator is "H" or "Y"
  char distance_unit = 'N';       // the company's, for basis "M"
  int seats = kPassengerRows;     // slots examined, 1..18
  std::string default_method;     // the aircraft's (1)
  std::string default_rate;       // the aircraft's (5)
  bool authorizer_flag = false;   // "AUTH"
};

// How a leg's charge is spread over its passengers, by the purpose record's
// method letter: "A" the authorizer pays, "R" the requester (the first
// passenger), "S" and "Y" shared equally, "G" shared equally by department,
// any other letter the whole charge for each passenger.
enum class Spread { kEachPassenger, kShared, kByDepartment, kAuthorizer, kRequester };
Spread spread_of(char method);

struct LegResult {
  std::array<PassengerRow, kPassengerRows> rows;
  char method = ' ';              // the letter, as the purpose record or the aircraft gives it
  Spread spread = Spread::kEachPassenger;
  std::string authorizer = std::string(5, ' ');
  float leg_charge = 0;           // L after the refusal of amounts below 1.00
  float raw_charge = 0;           // the leg charge function's answer
  int charged = 0;                // "N" rows
  MoneyText<10> payer_total{10};  // authorizer/requester total (row 0)
  MoneyText<10> all_total{10};    // all passengers (row 0)
  bool purpose_changed = false;   // "AUTH" rewrote the purpose blocks
  bool companion_changed = false; // "AUTH" set the department pointers
};

// One leg: the leg record, its companion record (department
// pointers and stored charges; "AUTH" sets its pointers) and its purpose
// record ("AUTH" rewrites its blocks). The purpose record's method and rate
// fall back on the aircraft's defaults, its basis on none.
LegResult compute_leg(const SharedSettings& settings, const LegInputs& in, const std::string& leg,
                      std::string& leg_companion, std::string& purpose, const ChargeTables& tables,
                      SiflSource& sifl, PassengerLookup& passengers, DepartmentFile& departments);

// Money text helpers: the amount in 8 characters (10 when 8 cannot hold it),
// in 10, and the value a text shows.
// shown: the value the text shows (money_value of it).
std::string money8(const SharedSettings& settings, float amount, float* shown = nullptr);
std::string money10(const SharedSettings& settings, float amount);
float rounded(const SharedSettings& settings, float amount);

// The debug line of a row ("in paxcodes: " + its columns).
std::string row_line(int j, const PassengerRow& row);

}  // namespace virn::logmend
