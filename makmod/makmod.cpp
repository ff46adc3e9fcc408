// MAKMOD's program flow, its type form, the detail panel and the index
// rebuild, and the hooks through which the code table editor calls them.
#include "makmod/makmod.h"

#include "core/numtext.h"
#include "help/help.h"
#include "screen/screen.h"
#include "startup/setcolor.h"
#include "tables/code_tables.h"
#include "tables/table_window.h"
#include "virn/platform/dos.h"
#include "virn/platform/exit.h"

namespace virn {

// Widths and field types of the nine form fields: FAA type designator, type
// code, description, category, then the five values other programs use.
const TypeFormTable kTypeFormTable{
    9,
    {{{8, 2}, {8, 2}, {30, 2}, {2, 1}, {1, 3}, {10, 3}, {10, 3}, {10, 3}, {3, 3}, {18, 2}}},
};

Makmod::Makmod(Runtime& rt) : rt_(rt) {}

Makmod::~Makmod() {
  if (rt_.table_hooks == this) rt_.table_hooks = nullptr;
  if (rt_.field_services == &services_) rt_.field_services = nullptr;
}

void Makmod::read_form_definition() {
  form_.clear();
  for (int i = 1; i <= kTypeFormTable.count; ++i) {
    const TypeFormEntry& e = kTypeFormTable.entries[static_cast<size_t>(i - 1)];
    FormField f;
    f.row = kFormFirstRow + i - 1;
    f.col = kFormColumn;
    f.width = e.width;
    f.type = e.type;
    f.prompt = "&MAKMOD" + std::to_string(i) + ".OUT";
    f.text = spaces(e.width);
    form_.add(f);
  }
}

void Makmod::show_detail(int record) {
  rt_.files->get(kTypeFile, record);
  for (int i = 1; i <= form_.count(); ++i) {
    FormField& f = form_.field(i);
    f.text = slot_field(rt_, kTypeSlot, i);
    f.value = val(f.text);
  }
  for (int i = 1; i <= form_.count(); ++i) {
    const FormField& f = form_.field(i);
    if (!f.text.empty()) PRINTAT(rt_, f.row, f.col - 1, rt_.settings.colour(Colour::Bright), " " + f.text + " ");
  }
}

void Makmod::type_form(int& action) {
  std::vector<std::string>& values = rt_.tables.form;
  for (int i = 1; i <= form_.count(); ++i) {
    FormField& f = form_.field(i);
    if (action == 3) {
      f.text = spaces(f.width);
      f.value = 0;
    }
    values[static_cast<size_t>(i - 1)] = f.text;
  }
  form_.status_line = std::string(kFormKeyHelp);

  int result = 0;
  int current = 1;
  for (;;) {
    FORMEDIT(rt_, form_, result, 0, current);
    for (int row = 12; row <= 22; ++row) PRINTAT(rt_, row, 2, rt_.settings.colour(Colour::Text), spaces(28));
    if (result == 1 || result == 10) break;
    BEEP(rt_);
  }
  if (result == 10) {
    action = 0;
    return;
  }
  // F1: the edited values are what the editor stores; the record's tenth
  // field has no form field and is written as blanks.
  for (int i = 1; i <= form_.count(); ++i) values[static_cast<size_t>(i - 1)] = form_.field(i).text;
  for (size_t k = static_cast<size_t>(form_.count()); k < values.size(); ++k) values[k].clear();
}

// The index file is not removed first: it is the table's change lock, which
// another station may hold at this moment, and a new file of its name would
// let a third station change the table beside it.
void Makmod::rebuild_index() { OPENTYPX(rt_, kTypeSlot, kTypeFile); }

bool Makmod::table_changeable() {
  const std::string& name = rt_.tables.slots[kTypeSlot].data_name;
  if (rt_.dos->check_changeable(name) == 0) return true;
  // Said before the form is filled in, not after: a store into a table that
  // cannot be written would end the program and lose what was typed.
  BEEP(rt_);
  PRINTAT(rt_, 25, 1, rt_.settings.colour(Colour::Message),
          pad_right("Types cannot be changed: " + name + " or its folder is read-only.  Press any key.", 80));
  screen_key_wait(rt_);
  return false;
}

void Makmod::TBLACTION(Runtime&, int& action, std::string&, std::string&, int&) {
  if (action == 3 || action == 5) {
    if (!table_changeable()) {
      action = 0;
      return;
    }
    type_form(action);
  } else if (action == 6) {
    print_codes_list(rt_);
    action = 0;
  }
}

void Makmod::TBLSTORED(Runtime&, std::string&, int&, int&) { rebuild_index(); }
void Makmod::TBLDELETED(Runtime&, std::string&, int&) { rebuild_index(); }
void Makmod::TBLBEFDEL(Runtime&, std::string&, int& record) {
  if (!table_changeable()) record = 0;  // the editor then deletes nothing
}
void Makmod::LISTMOVED(Runtime&, int& record) { show_detail(record); }

void Makmod::run() {
  rt_.field_services = &services_;
  rt_.table_hooks = this;
  program_startup(rt_, StartValues{0, 4000});
  HELPLOAD(rt_, "MAKMOD.HLP", kHelpFile);
  rt_.display.clear();
  OPENTYPE(rt_, kTypeSlot, kTypeFile);
  read_form_definition();
  HELPSHOW(rt_, "makmod0.out");
  std::string result;
  int record = 0;
  std::string caller;
  TABLE0(rt_, result, record, caller);
  rt_.display.clear();
  rt_.files->close_all();
}

int run_makmod(Runtime& rt) {
  Makmod program(rt);
  program.run();
  return exit_status::kNormal;
}

}  // namespace virn
