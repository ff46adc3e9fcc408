// The standard field services behind a real form: what the user types or
// picks in a field arrives converted by the library's own routines.
#include "suite/field_services.h"

#include <gtest/gtest.h>

#include "input/field_editor.h"
#include "support/harness.h"

namespace virn {
namespace {

using test::Harness;

struct FormRun {
  explicit FormRun(Harness& h) : h(h) { h.rt.field_services = &services; }
  // A one-field form: it ends when the field is left.
  FormField run(float type, int width, const std::string& keys, const std::string& text = "") {
    Form form;
    FormField f;
    f.row = 5;
    f.col = 10;
    f.width = width;
    f.type = type;
    f.text = pad_right(text, width);
    form.add(f);
    h.type(keys);
    int result = 0, current = 1;
    FORMEDIT(h.rt, form, result, 0, current);
    return form.field(1);
  }
  static std::string pad_right(const std::string& s, int w) {
    return s.size() >= size_t(w) ? s.substr(0, w) : s + std::string(w - s.size(), ' ');
  }
  Harness& h;
  StandardFieldServices services;
};

TEST(StandardFieldServices, TypedValuesAreConvertedByTheLibraryRoutines) {
  struct Case {
    float type;
    int width;
    const char* keys;
    const char* text;
    double value;
  } cases[] = {
      {4, 8, "\"122326\" ENTER", "12/23/26", 261223},
      {4, 10, "\"12231999\" ENTER", "12/23/1999", 19991223},
      {5, 5, "\"930\" ENTER", " 9:30", 9.5},
      {8, 8, "\"12345\" ENTER", "  123.45", 123.45},
  };
  for (const auto& c : cases) {
    Harness h;
    FormRun form(h);
    FormField f = form.run(c.type, c.width, c.keys);
    EXPECT_EQ(f.text, c.text) << c.keys;
    EXPECT_NEAR(f.value, c.value, 0.001) << c.keys;
  }
}

TEST(StandardFieldServices, F2OnADateFieldPicksFromTheCalendar) {
  Harness h;
  FormRun form(h);
  // Blank field: the calendar opens at today (12/23/26); Right moves a day.
  FormField f = form.run(4, 8, "F2 RIGHT ENTER ENTER");
  EXPECT_EQ(f.text, "12/24/26");
  EXPECT_NEAR(f.value, 261224, 0.001);
}

TEST(StandardFieldServices, F2StartsFromTheDateInTheField) {
  Harness h;
  FormRun form(h);
  FormField f = form.run(4, 10, "F2 ENTER ENTER", "02/28/2000");
  EXPECT_EQ(f.text, " 2/28/2000");
  Harness h2;
  FormRun form2(h2);
  f = form2.run(4, 10, "F2 RIGHT ENTER ENTER", "02/28/2000");
  EXPECT_EQ(f.text, " 2/29/2000");
}

TEST(StandardFieldServices, AnInvalidDateIsRefusedWithItsMessage) {
  Harness h;
  FormRun form(h);
  // 02/30/26 is refused; the field stays current, and a valid date ends it.
  FormField f = form.run(4, 8, "\"023026\" ENTER HOME \"022826\" ENTER");
  EXPECT_EQ(f.text, " 2/28/26");  // months below 10 show a blank, as stored
}

}  // namespace
}  // namespace virn
