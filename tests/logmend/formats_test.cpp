// The flight log formats: packed decimals, field access, classification,
// durations, the configuration's fallbacks, file names, date keys and the
// registrations LOGMEND refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "core/numtext.h"
#include "logmend/date_keys.h"
#include "logmend/formats.h"
#include "logmend/packed.h"
#include "logmend/registrations.h"
#include "support/harness.h"

namespace virn::logmend {
namespace {

// Compares what the format routines return with bytes, numbers and messages written out by hand,
// often in tables whose rows run in a loop. Packed decimals are encoded, decoded and sent through
// both steps; the record tests build fixed-length texts, write fields into them and read them
// back. Durations and date keys are also checked against a second way of reaching the same answer.
// Each test builds its own data, so their order does not matter. bytes() builds binary strings
// from numbers, and hex() makes them readable when a comparison fails.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  // The list holds ints because a constant such as 0xC1 would not fit a signed char without a
  // narrowing error; the cast here keeps the low eight bits.
  for (int v : b) s += char(v);
  return s;
}

std::string hex(std::string_view s) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char c : s) {
    // Without this cast a byte from 0x80 up could be negative, and the shift below would index
    // before the start of digits.
    const auto u = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += digits[u >> 4];
    out += digits[u & 15];
  }
  return out;
}

// --- packed decimals -----------------------------------------------------------

struct SingleCase {
  float value;
  std::string packed;
  float decoded;  // what the bytes read back as
};

// The first byte holds the sign in its top bit and the exponent in the rest, with 0x40 added when
// the exponent is zero or more; two digits per byte follow, read as a fraction. So 123.456 is
// 0.123456 times 10 to the 3: 43 12 34 56. 0.05 is 0.5 times 10 to the -1, and -1 in six bits is
// 3F.
TEST(PackedDecimal, SinglesEncodeToTheirBytesAndDecodeBack) {
  const SingleCase cases[] = {
      {0.0f, bytes({0, 0, 0, 0}), 0.0f},
      {123.456f, bytes({0x43, 0x12, 0x34, 0x56}), 123.456f},
      {0.05f, bytes({0x3F, 0x50, 0x00, 0x00}), 0.05f},
      {-2.5f, bytes({0xC1, 0x25, 0x00, 0x00}), -2.5f},
      {1.0f, bytes({0x41, 0x10, 0x00, 0x00}), 1.0f},
      // six digits rounded half to even: 999999.5 rounds up to 1000000
      {999999.5f, bytes({0x47, 0x10, 0x00, 0x00}), 1000000.0f},
      {9999999.0f, bytes({0x48, 0x10, 0x00, 0x00}), 10000000.0f},
      {1234567.0f, bytes({0x47, 0x12, 0x34, 0x57}), 1234570.0f},
      {-0.000123f, bytes({0xBD, 0x12, 0x30, 0x00}), -0.000123f},
  };
  for (const SingleCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hex(FMKS(c.value)), hex(c.packed));
    EXPECT_EQ(FCVS(c.packed), c.decoded);
    // Encoding can lose digits, so the round trip is held to the decoded column, not to the value:
    // 1234567 comes back as 1234570.
    EXPECT_EQ(FCVS(FMKS(c.value)), c.decoded);
  }
}

struct DoubleCase {
  double value;
  std::string packed;
  double decoded;
};

// Doubles use the same first byte, then seven digit bytes of which the writer fills six and leaves
// the last zero. Digits past the twelfth are cut off: 2/3 ends in 66, where rounding would have
// given 67.
TEST(PackedDecimal, DoublesWriteTwelveDigitsOfTheirSixteenDigitText) {
  const DoubleCase cases[] = {
      {0.0, bytes({0, 0, 0, 0, 0, 0, 0, 0}), 0.0},
      // 24.68 is not exact in binary; its 16-digit text is 24.68000000000000
      {24.68, bytes({0x42, 0x24, 0x68, 0, 0, 0, 0, 0}), 24.68},
      {0.1, bytes({0x40, 0x10, 0, 0, 0, 0, 0, 0}), 0.1},
      {-1234.5678, bytes({0xC4, 0x12, 0x34, 0x56, 0x78, 0, 0, 0}), -1234.5678},
      // the first twelve digits, not rounded at the twelfth
      {2.0 / 3.0, bytes({0x40, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0}), 0.666666666666},
      {123456789012345.0, bytes({0x4F, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0}), 123456789012000.0},
  };
  for (const DoubleCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hex(FMKD(c.value)), hex(c.packed));
    EXPECT_EQ(FCVD(c.packed), c.decoded);
    EXPECT_EQ(FCVD(FMKD(c.value)), c.decoded);
  }
}

// Each half-byte is one digit, and the first one above 9 ends the number. The digits before it
// still count, with the exponent unchanged.
TEST(PackedDecimal, ReadingStopsAtAHalfByteThatIsNoDigit) {
  // Four blanks: exponent -32, digits 202020: a tiny positive number.
  EXPECT_GT(FCVS("    "), 0.0f);
  EXPECT_FLOAT_EQ(FCVS("    "), 0.20202e-32f);
  // A blank field decodes to a value of its own, so it can be told from an amount of zero, whose
  // bytes are all NUL.
  EXPECT_EQ(blank_single(), FCVS("    "));
  EXPECT_NE(FCVS(FMKS(0.0f)), blank_single());
  // The one digit left is 0.1, and exponent 2 makes it 10.
  EXPECT_EQ(FCVS(bytes({0x42, 0x1A, 0x99, 0x99})), 10.0f);     // "1", then A ends it
  EXPECT_EQ(FCVS(bytes({0x42, 0xF1, 0x00, 0x00})), 0.0f);      // no digit at all
  // The reader takes all fourteen digits, two more than FMKD writes.
  EXPECT_EQ(FCVD(bytes({0x40, 0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34})), 0.12345678901234);
  EXPECT_EQ(FCVD(bytes({0x40, 0x12, 0x34, 0x56, 0x7F, 0x90, 0x12, 0x34})), 0.1234567);
  // Expenses keep their decimal value as doubles.
  EXPECT_EQ(FCVS_exact(FMKS(12.34f)), 12.34);
  EXPECT_NE(double(FCVS(FMKS(12.34f))), 12.34);
}

TEST(PackedDecimal, AnyBytesDecodeToAFiniteNumber) {
  for (int b0 = 0; b0 < 256; ++b0) {
    // The digit bytes cover zeros, nines, an end after one digit (9A), no digit at all (FF) and
    // blanks, each under every possible first byte.
    for (int d : {0x00, 0x99, 0x9A, 0xFF, 0x20}) {
      const std::string s = bytes({b0, d, d, d, d, d, d, d});
      ASSERT_TRUE(std::isfinite(FCVS(s))) << hex(s);
      ASSERT_TRUE(std::isfinite(FCVD(s))) << hex(s);
    }
  }
  EXPECT_TRUE(std::isfinite(FCVS("")));
  // Values beyond the exponent's reach are kept at its end, not wrapped.
  EXPECT_EQ(hex(FMKS(3e38f)), hex(bytes({0x5F, 0x99, 0x99, 0x99})));
  // 1e-38 would need exponent -37, below the least one of -32, so it becomes zero, while a value
  // too large becomes 0.999999 times 10 to the 31.
  EXPECT_EQ(hex(FMKS(1e-38f)), hex(bytes({0, 0, 0, 0})));
  EXPECT_EQ(hex(FMKD(NAN)), hex(std::string(8, '\0')));
}

// --- fields and records ------------------------------------------------------------

TEST(Formats, FieldsChangeOnlyTheirOwnBytes) {
  // The filler z shows any byte written outside a field, since the rest of the record is compared
  // with it at the end.
  std::string record(logsheet::kLength, 'z');
  put_text(record, logsheet::kNumber, "12");
  put_int(record, logsheet::kLegCount, 3);
  put_single(record, logsheet::kExpenses.at(2), 12.5f);
  put_double(record, accumulation::kDirectCosts.at(1), 1.0);  // past 175: dropped
  EXPECT_EQ(record.substr(14, 5), "12   ");
  EXPECT_EQ(hex(record.substr(19, 2)), "03 00");
  EXPECT_EQ(hex(record.substr(106, 4)), "42 12 50 00");
  EXPECT_EQ(record.size(), std::size_t(logsheet::kLength));
  // Joins what lies between the three written fields: bytes 14 to 18, 19 to 20 and 106 to 109 are
  // left out.
  std::string rest = record.substr(0, 14) + record.substr(21, 85) + record.substr(110);
  EXPECT_EQ(rest, std::string(rest.size(), 'z'));
  EXPECT_EQ(field_int(record, logsheet::kLegCount), 3);
  EXPECT_EQ(field_single(record, logsheet::kExpenses.at(2)), 12.5f);
  // A field that runs past the end of the record is filled with NULs to its full width, so callers
  // get the width they asked for.
  EXPECT_EQ(field_text("ab", Field{1, 3}), std::string("b\0\0", 3));
}

TEST(Formats, RecordsAreHeadersLegsOrEndMarks) {
  std::string header(logsheet::kLength, ' ');
  put_text(header, logsheet::kDate, "01/05/90");
  std::string one_slash = header;
  // With one of its two slashes gone the record is no header any more, but has_a_slash still tells
  // it from a leg.
  one_slash[logsheet::kSlash2] = '-';
  const std::string leg(logsheet::kLength, 'L');
  EXPECT_TRUE(is_header(header));
  EXPECT_FALSE(is_header(one_slash));
  EXPECT_TRUE(has_a_slash(one_slash));
  EXPECT_FALSE(has_a_slash(leg));
  EXPECT_TRUE(is_end_marker(std::string(1, kEndOfData) + leg));
  EXPECT_TRUE(is_end_marker(std::string(175, '\0')));
  EXPECT_FALSE(is_end_marker(leg));
  // A count outside 0 to 20 reads as 0, so a damaged header cannot claim legs; two blanks read as
  // the integer 8224 and fall under the same rule.
  for (auto [stored, read] : {std::pair{21, 0}, {-3, 0}, {20, 20}, {0, 0}, {kTwoBlanks, 0}, {1, 1}}) {
    put_int(header, logsheet::kLegCount, stored);
    EXPECT_EQ(leg_count(header), read) << stored;
  }
}

// Every stored time reads as the division it stands for (kept here as the
// oracle): whole hours, then the minutes over 60.
TEST(Formats, EveryDurationAsItsDivision) {
  // The counter is an int, so it can pass 32767 and end the loop; an int16_t could not.
  for (int v = -32768; v <= 32767; ++v) {
    // Rounding down matters below zero: -30 gives whole hours of -1 and 70 minutes, so about 0.17
    // hours, not -0.5.
    const double whole = std::floor(v / 100.0);
    const double expected = whole + (v - 100.0 * whole) / 60.0;
    const double got = duration_hours(int16_t(v));
    // Comparing bytes demands the same double to the last bit, which a tolerance would let slip.
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << v;
  }
}

TEST(Formats, DurationsAreHoursAndMinutes) {
  EXPECT_DOUBLE_EQ(duration_hours(130), 1.5);
  EXPECT_DOUBLE_EQ(duration_hours(245), 2.75);
  EXPECT_DOUBLE_EQ(duration_hours(0), 0.0);
  EXPECT_TRUE(is_unentered(-1));
  EXPECT_TRUE(is_unentered(kTwoBlanks));
  EXPECT_FALSE(is_unentered(0));
  EXPECT_DOUBLE_EQ(counted_hours(kTwoBlanks), 0.0);  // not 82.4 hours
  // duration_hours gives a small positive figure for -30, so totals need counted_hours, which
  // takes a negative time as nothing.
  EXPECT_DOUBLE_EQ(counted_hours(-30), 0.0);
  EXPECT_DOUBLE_EQ(counted_hours(130), 1.5);
  EXPECT_EQ(counted(kTwoBlanks), 0);
  EXPECT_EQ(counted(-2), 0);
  EXPECT_EQ(counted(12), 12);
}

TEST(Formats, CompanyRecordTwoFallsBackPerValue) {
  std::string good(company::kLength, ' ');
  good[8] = 'K';
  put_text(good, company::kChargedFlags, "1000001");
  put_text(good, company::kPassengerFlags, "0110000");
  CompanyValues v = company_values(good);
  EXPECT_EQ(v.distance_unit, 'K');
  EXPECT_EQ(v.charged_flags, "1000001");
  EXPECT_EQ(v.passenger_flags, "0110000");
  std::string bad = good;
  bad[8] = 'X';
  // Byte 21 lies in the charged flags. One wrong character there drops that whole group to its
  // default, while the passenger flags keep their stored value.
  bad[21] = '2';
  v = company_values(bad);
  EXPECT_EQ(v.distance_unit, 'N');
  EXPECT_EQ(v.charged_flags, "1110000");
  EXPECT_EQ(v.passenger_flags, "0110000");
  v = company_values("short");
  EXPECT_EQ(v.distance_unit, 'N');
  EXPECT_EQ(v.charged_flags, "1110000");
  EXPECT_EQ(v.passenger_flags, "1010000");
}

// The texts are compared with their padding, 20 characters each, so a lost trailing blank fails
// too.
TEST(Formats, BuiltInLegTypes) {
  EXPECT_EQ(built_in_leg_type(1), "PAX FLIGHT  PAXPYY  ");
  EXPECT_EQ(built_in_leg_type(4), "MAINT FERRY MNTMNN  ");
  EXPECT_EQ(built_in_leg_type(7), "OTHER       OTHONN  ");
}

// The letter for the kind of file follows the registration while the name stays within eight
// characters. A full eight-character registration leaves no room, so the letter moves to the front
// of the extension: ABCDEFGH with a gives ABCDEFGH.ada.
TEST(Formats, FileNamesPerAircraft) {
  struct Case {
    std::string reg, log, accum, companion, department, purpose;
  } cases[] = {
      {"N123    ", "N123.dat", "N123a.dat", "N123x.dat", "N123d.dat", "N123.PUR"},
      {"ABCDEFG", "ABCDEFG.dat", "ABCDEFGa.dat", "ABCDEFGx.dat", "ABCDEFGd.dat", "ABCDEFG.PUR"},
      {"ABCDEFGH", "ABCDEFGH.dat", "ABCDEFGH.ada", "ABCDEFGH.xda", "ABCDEFGH.dda", "ABCDEFGH.PUR"},
  };
  for (const Case& c : cases) {
    const AircraftFiles f = aircraft_files(c.reg);
    EXPECT_EQ(f.logsheet, c.log);
    EXPECT_EQ(f.accumulation, c.accum);
    EXPECT_EQ(f.companion, c.companion);
    EXPECT_EQ(f.department, c.department);
    EXPECT_EQ(f.purpose, c.purpose);
    EXPECT_EQ(f.rejects, trim(c.reg) + ".REJ");
  }
}

// --- date keys -------------------------------------------------------------------------

TEST(DateKeys, ReadAndMadeWithSixDigits) {
  EXPECT_EQ(read_key(" 50105"), "050105");
  EXPECT_EQ(read_key("  0105"), "000105");
  EXPECT_EQ(read_key("9001 5"), "9001 5");  // only leading blanks
  EXPECT_EQ(make_key("1231"), "001231");
  EXPECT_EQ(make_key(" 50105"), "050105");
  EXPECT_EQ(make_key(50105L), "050105");
  EXPECT_EQ(make_key("1231", 4), "1231");
}

// Years 80 to 99 come before 00 to 79, so 991231 is followed by 000101, and keys starting with
// letters come after every date listed. Each pair is compared both ways and with itself, which
// also checks the sign and equality.
TEST(DateKeys, OrderByFullYear) {
  // In order: each key is before the next.
  const char* ordered[] = {"800101", "881201", "900105", "991231", "000101", " 50105",
                           "261223", "791231", "FY01",   "FY02"};
  for (std::size_t i = 0; i < std::size(ordered); ++i) {
    for (std::size_t j = 0; j < std::size(ordered); ++j) {
      const int expected = i < j ? -1 : (i > j ? 1 : 0);
      EXPECT_EQ(compare_keys(ordered[i], ordered[j]), expected) << ordered[i] << " " << ordered[j];
    }
  }
  EXPECT_TRUE(key_equal(" 50105", "050105"));
  // Four-character keys follow the same year order: 9912 is before 0001.
  EXPECT_TRUE(key_less("9912", "0001"));
}

// Six-character keys compare by their ranks; the same keys with one more
// character go the general way, which must give the same order.
TEST(DateKeys, RanksOrderSixCharacterKeysAsTheGeneralComparison) {
  // The odd keys cover blanks against zeros, letters, control characters, NULs and bytes above
  // 0x7F, where signed and unsigned comparison differ. Texts holding NULs are given their length,
  // or they would end at the first one.
  const std::string keys[] = {"800101", "881201", "900105", "991231", "000101", " 50105", "050105", "  0105",
                              "261223", "791231", "FY01  ", "FY0100", "9001 5", "90 105", "      ", "7A0101",
                              "A00101", std::string("\x1a" "00101", 6), std::string("\0\0\0\0\0\0", 6), "\xff\xff\xff\xff\xff\xff",
                              "99123\xe9", "0 0101", " 9 101"};
  for (const std::string& a : keys) {
    for (const std::string& b : keys) {
      SCOPED_TRACE(a + " / " + b);
      // The same character is added to both keys, so it cannot change their order but makes them
      // seven long.
      const int general = compare_keys(a + "0", b + "0");
      EXPECT_EQ(compare_keys(a, b), general);
      EXPECT_EQ(key_rank(a) < key_rank(b), general < 0);
      EXPECT_EQ(key_rank(a) == key_rank(b), general == 0);
    }
  }
}

// --- registrations -------------------------------------------------------------------------

TEST(Registrations, UnsafeNamesAndClashesAreRefused) {
  test::TempDir dir;
  const auto before = std::distance(std::filesystem::directory_iterator(dir.path()), {});
  // Verdicts depend on the whole list, not on one name: N123 with its letter a gives N123a.dat,
  // which is also the log of N123A when case is ignored, so both are refused. N500 stands twice to
  // show that an exact repeat is no clash.
  const std::vector<std::string> regs = {
      "N123    ", "N123A   ", "n77     ", "N77     ", "LPT1    ", "AU      ", "A.B     ", "A B     ",
      "A:      ", "A\\B     ", "A*      ", "A?      ", "N1\x07    ", "SIFL    ", "AIRCRAFT", "ABCTYP2 ",
      "        ", std::string(8, '\x1A'), "N500    ", "N500    ", "nul     "};
  const std::vector<std::string> expected = {
      "AIRCRAFT N123 SKIPPED: ITS FILES CLASH WITH N123A",
      "AIRCRAFT N123A SKIPPED: ITS FILES CLASH WITH N123",
      "AIRCRAFT n77 SKIPPED: ITS FILES CLASH WITH N77",
      "AIRCRAFT N77 SKIPPED: ITS FILES CLASH WITH n77",
      "AIRCRAFT LPT1 SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT AU SKIPPED: ITS FILE NAMES ARE NOT SAFE",  // AUx.dat is the serial port
      "AIRCRAFT A.B SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT A B SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT A: SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT A\\B SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT A* SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT A? SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT N1? SKIPPED: ITS FILE NAMES ARE NOT SAFE",
      "AIRCRAFT SIFL SKIPPED: ITS FILES CLASH WITH SIFL.DAT",
      "AIRCRAFT AIRCRAFT SKIPPED: ITS FILES CLASH WITH AIRCRAFT.DAT",
      "AIRCRAFT ABCTYP2 SKIPPED: ITS FILES CLASH WITH ABCTYP2.DAT",
      "",
      "",
      "",
      "",
      "AIRCRAFT nul SKIPPED: ITS FILE NAMES ARE NOT SAFE",
  };
  const std::vector<RegistrationVerdict> verdicts = check_registrations(regs);
  // Stops here on a wrong size, because the loop and the lines below index verdicts by position.
  ASSERT_EQ(verdicts.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(verdicts[i].message(), expected[i]) << i;
  // An empty message does not say why it is empty: blank and 1A-filled entries hold no aircraft,
  // while N500 is accepted, so the kind is checked as well.
  EXPECT_EQ(verdicts[16].kind, RegistrationVerdict::kNone);
  EXPECT_EQ(verdicts[17].kind, RegistrationVerdict::kNone);
  EXPECT_EQ(verdicts[18].kind, RegistrationVerdict::kSafe);
  // The check must only judge names, so the directory has to hold as many entries as before.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), before);
}

}  // namespace
}  // namespace virn::logmend
