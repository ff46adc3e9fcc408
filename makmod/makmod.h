// MAKMOD: the aircraft-type table (code table 6 in slot 0) in the list
// window beside a detail panel of the highlighted type, the nine-field type
// form for adding and revising types, the key index rebuilt after every
// change, and the aircraft codes list.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/runtime.h"
#include "input/field_editor.h"
#include "suite/field_services.h"
#include "tables/table_hooks.h"

namespace virn {

// --- the type form definition ----------------------------------------------------

struct TypeFormEntry {
  int width = 0;
  float type = 2;
};
// The built-in table as stored: the number of form fields, then one pair of
// width and field type per field. A tenth pair follows that is never read.
struct TypeFormTable {
  int count = 0;
  std::array<TypeFormEntry, 10> entries;
};
extern const TypeFormTable kTypeFormTable;

// Field i of the form sits at row 13 + i, column 49; its help screen is
// "&MAKMOD" + i + ".OUT".
inline constexpr int kFormFirstRow = 14;
inline constexpr int kFormColumn = 49;
inline constexpr std::string_view kFormKeyHelp = "F1=Done        F10=Cancel/Quit";

// The aircraft-type table's slot and file number for the whole run.
inline constexpr int kTypeSlot = 0;
inline constexpr int kTypeFile = 1;
// The help library's file number.
inline constexpr int kHelpFile = 10;

// --- the aircraft codes list ----------------------------------------------------------

// The category order digit of a category code: "1" JT, "2" PT, "3" PP, "4" HT,
// "5" HP, "9" anything else.
char category_order(std::string_view category);
// The title printed over a category group.
std::string category_title(std::string_view category);

// Prints the aircraft codes list of the table open in slot 0 to the printer
// device through a report work file private to the run.
void print_codes_list(Runtime& rt);

// --- the program ---------------------------------------------------------------------

class Makmod : public TableHooks {
 public:
  explicit Makmod(Runtime& rt);
  ~Makmod() override;
  Makmod(const Makmod&) = delete;
  Makmod& operator=(const Makmod&) = delete;

  // The whole program, from the start-up to the cleared screen at the end.
  // Endings from deep inside (a refused sign-on, a fatal file error) leave as
  // ProgramExit.
  void run();

  // The type form's fields as the form definition set them up.
  void read_form_definition();
  // The detail panel: the form values from the record, shown in the bright
  // colour where the form edits them.
  void show_detail(int record);
  // The type form for an add (3) or a revise (5); F10 makes the action 0.
  void type_form(int& action);
  // Reopens the table and rebuilds its key index.
  void rebuild_index();
  // True when the type table's file and folder can be written; otherwise
  // says so on row 25 with a beep and waits for a key.
  bool table_changeable();

  Form& form() { return form_; }

  // The code table editor's hooks.
  void TBLACTION(Runtime& rt, int& action, std::string& result, std::string& caller,
                 int& file_number) override;
  void TBLSTORED(Runtime& rt, std::string& caller, int& record, int& action) override;
  void TBLDELETED(Runtime& rt, std::string& caller, int& record) override;
  // A delete in a table that cannot be written is refused before it starts.
  void TBLBEFDEL(Runtime& rt, std::string& caller, int& record) override;
  void LISTMOVED(Runtime& rt, int& record) override;

 private:
  Runtime& rt_;
  Form form_;
  StandardFieldServices services_;  // the form uses its help screens
};

// Runs MAKMOD on the runtime; returns the exit status of a normal end.
int run_makmod(Runtime& rt);

}  // namespace virn
