// The services the field input editor takes from the layers above it.
//
// The editor converts dates, times, durations and money, looks codes up in
// the code tables, opens the calendar and the code pick list on F2 and paints
// help screens; all of these live above lib/input (the calendar and the pick
// list wait for keys and use the editor themselves). So the editor calls them
// through this interface, and each program supplies one instance through
// Runtime::field_services. lib/suite holds the standard wiring to lib/dates,
// lib/tables and lib/help; a program with nothing to add for a service keeps
// the empty default here, as LOGMEND does for its help screens, long dates,
// month-years, money, durations and code tables: those field types then do
// nothing special (the field keeps its text and value, and counts as good).
//
// Every method gets the running program's Runtime. Conversions follow the
// system's convention: they take the text as typed, write their results into
// the reference arguments, and return a status where any negative value means
// "invalid entry" -- the conversion has then written its own message on row
// 25, and the editor keeps the field current so the user can re-enter it
// (Esc) or leave the form (F10). The editor initialises every output argument
// before the call (value with the field's value, display with the field's
// text), so a routine that leaves an output alone leaves the field as it was.
#pragma once

#include <string>
#include <vector>

namespace virn {

class Runtime;

class FieldServices {
 public:
  virtual ~FieldServices() = default;

  // --- conversions when the form leaves a field -------------------------------

  // Type 4 fields of any width but 10: the short date (DATESTR). value is
  // YYMMDD, display the 8-character short date text.
  virtual int short_date(Runtime& /*rt*/, const std::string& /*text*/, float& /*value*/,
                         std::string& /*display*/) {
    return 0;
  }
  // Type 4 fields 10 wide: the long date (DATE10). value is YYYYMMDD,
  // display the 10-character long date text.
  virtual int long_date(Runtime& /*rt*/, const std::string& /*text*/, double& /*value*/,
                        std::string& /*display*/) {
    return 0;
  }
  // Type 9: month and year (MMYYSTR). value is YYMM, display MM/YY.
  virtual int month_year(Runtime& /*rt*/, const std::string& /*text*/, float& /*value*/,
                         std::string& /*display*/) {
    return 0;
  }
  // Type 5: time of day (TIMESTR). value in hours, display HH:MM.
  virtual int time_of_day(Runtime& /*rt*/, const std::string& /*text*/, float& /*value*/,
                          std::string& /*display*/) {
    return 0;
  }
  // Type 10: duration (ADDTIME). text is the whole field (its length is the
  // display width) and may be rewritten in its trimmed, completed form; value
  // in hours.
  virtual int duration(Runtime& /*rt*/, std::string& /*text*/, double& /*value*/,
                       std::string& /*display*/) {
    return 0;
  }
  // Type 13: long duration (ADDLTIME). minutes is the whole number of
  // minutes; value in hours (the field keeps value).
  virtual int long_duration(Runtime& /*rt*/, const std::string& /*text*/, long& /*minutes*/,
                            double& /*value*/, std::string& /*display*/) {
    return 0;
  }
  // Type 8: money entry (DOLIN). text is the whole field: on return it holds
  // the normalised amount right-aligned in the field's width.
  virtual int money(Runtime& /*rt*/, std::string& /*text*/, float& /*value*/) { return 0; }

  // --- code fields (type 7; slot = the type's first decimal digit) -------------

  // What the editor needs to know about the code table open in a slot.
  struct CodeSlot {
    std::string key_caption;       // the table's key caption ("AIRPORT CODE")
    std::vector<int> echo_widths;  // widths of fields 2..echo_fields; empty: no echo
  };
  // False when the program has no code table service for the slot: the code
  // field is then not looked up at all and counts as good.
  virtual bool code_slot(Runtime& /*rt*/, int /*slot*/, CodeSlot& /*info*/) { return false; }
  // Looks the code (the field's text as typed, at the field's width) up in
  // the slot's table; mode is the type's second decimal digit (0: the data
  // file is read from record 1 until the key field equals the code). True
  // when found; echo then holds fields 2..echo_fields of the record, as
  // stored. Called only for a slot that code_slot() serves and a code that is
  // not all blanks; it shows nothing itself.
  virtual bool code_lookup(Runtime& /*rt*/, int /*slot*/, int /*mode*/,
                           const std::string& /*code*/, std::vector<std::string>& /*echo*/) {
    return false;
  }

  // --- F2 help -----------------------------------------------------------------

  // The calendar on a date field: the 10 x 24 panel at (top_row, left_col);
  // field_width 10 asks for a long date, any other a short date; from_today
  // when the field is blank, otherwise the date to start from is field_text.
  // Returns the chosen date text right-aligned in the field's width, or an
  // empty text when the user left without choosing.
  virtual std::string calendar(Runtime& /*rt*/, int /*top_row*/, int /*left_col*/,
                               int /*field_width*/, bool /*from_today*/,
                               const std::string& /*field_text*/) {
    return {};
  }
  // The code table's pick list (TABLE) for a code field's slot. True when a
  // record was picked; code then holds its code.
  virtual bool code_pick(Runtime& /*rt*/, int /*slot*/, std::string& /*code*/) { return false; }

  // --- help screens and the telephone ---------------------------------------------

  // A field whose prompt is "&" + name: paint the help screen of that name
  // (HELPSHOW). The name is trimmed and given as typed in the prompt.
  virtual void help_screen(Runtime& /*rt*/, const std::string& /*name*/) {}
  // Alt-D in a telephone field (type 11): dial the number in the field. The
  // key then ends the edit as any other extended key does.
  virtual void dial(Runtime& /*rt*/, const std::string& /*number*/) {}
};

// The program's field services, or the empty ones when it set none.
FieldServices& field_services(Runtime& rt);

}  // namespace virn
