// The field services of the suite's programs: the field editor's date, time,
// duration and money conversions, the calendar and the code pick list on F2,
// code lookups and help screens, each wired to the library routine that does
// it. MAKMOD uses them as they are; a program that has nothing to offer for a
// service derives from this class and overrides that service with the empty
// one of FieldServices.
#pragma once

#include "input/field_services.h"

namespace virn {

class StandardFieldServices : public FieldServices {
 public:
  int short_date(Runtime& rt, const std::string& text, float& value, std::string& display) override;
  int long_date(Runtime& rt, const std::string& text, double& value, std::string& display) override;
  int month_year(Runtime& rt, const std::string& text, float& value, std::string& display) override;
  int time_of_day(Runtime& rt, const std::string& text, float& value, std::string& display) override;
  int duration(Runtime& rt, std::string& text, double& value, std::string& display) override;
  int long_duration(Runtime& rt, const std::string& text, long& minutes, double& value,
                    std::string& display) override;
  int money(Runtime& rt, std::string& text, float& value) override;

  bool code_slot(Runtime& rt, int slot, CodeSlot& info) override;
  bool code_lookup(Runtime& rt, int slot, int mode, const std::string& code,
                   std::vector<std::string>& echo) override;

  std::string calendar(Runtime& rt, int top_row, int left_col, int field_width, bool from_today,
                       const std::string& field_text) override;
  bool code_pick(Runtime& rt, int slot, std::string& code) override;

  void help_screen(Runtime& rt, const std::string& name) override;
};

}  // namespace virn
