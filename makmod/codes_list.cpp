// The aircraft codes list: every type of the table, grouped by category in a
// fixed category order and by description inside a group, with page and
// category headings, printed to the printer device. The types are copied into
// a report work file, which is sorted and printed from. The work file is this
// run's own (a private work file beside the table, removed when it closes):
// a shared temp.rpt in the data folder let two stations printing at once
// write into each other's list.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/numtext.h"
#include "makmod/makmod.h"
#include "screen/screen.h"
#include "startup/opener.h"
#include "tables/code_tables.h"
#include "tables/record_sort.h"
#include "tables/table_change.h"
#include "virn/platform/dos.h"
#include "virn/platform/errors.h"
#include "virn/platform/keyboard.h"
#include "virn/platform/numbered_files.h"

namespace virn {

namespace {

// The report work file; the name places it and names it in messages.
constexpr int kWorkFile = 2;
constexpr std::string_view kWorkName = "temp.rpt";

// The work record, 49 bytes.
struct WorkField {
  int offset;
  int width;
};
namespace work {
constexpr int kLength = 49;
constexpr WorkField kCategory{0, 2};
constexpr WorkField kOrder{2, 1};
constexpr WorkField kDescription{3, 30};
constexpr WorkField kCode{33, 8};
constexpr WorkField kFaaType{41, 8};
// The sort key: the category order digit and the description (from 1).
constexpr int kSortStart = kOrder.offset + 1;
constexpr int kSortLength = kOrder.width + kDescription.width;
}  // namespace work

// The fields of a type record the list takes (aircraft-type table).
constexpr int kTypeFaa = 1, kTypeCode = 2, kTypeDescription = 3, kTypeCategory = 4;

constexpr int kLinesPerPage = 58;

struct Category {
  std::string_view code;
  char order;
  std::string_view title;
};
constexpr Category kCategories[] = {
    {"JT", '1', "Jet Aircraft"},
    {"PT", '2', "Turboprop Airplanes"},
    {"PP", '3', "Piston Powered Airplanes"},
    {"HT", '4', "Turbine Powered Helicopters"},
    {"HP", '5', "Piston Powered Helicopters"},
};
constexpr char kMiscOrder = '9';
constexpr std::string_view kMiscTitle = "Miscellaneous Aircraft";

std::string work_field(Runtime& rt, WorkField f) { return rt.files->field(kWorkFile, f.offset, f.width).get(); }

void row25(Runtime& rt, std::string_view text, bool blank_first) {
  if (blank_first) PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Text), spaces(80));
  PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Prompt), text);
}

// Copies every type into the work file; returns its record count.
long copy_types(Runtime& rt) {
  NumberedFiles& files = *rt.files;
  long written = 0;
  for (long n = 1;; ++n) {
    files.get(kTypeFile, n);
    if (static_cast<uint8_t>(files.buffer(kTypeFile)[0]) <= 26) break;
    const std::string category = slot_field(rt, kTypeSlot, kTypeCategory);
    files.field(kWorkFile, work::kCategory.offset, work::kCategory.width).lset(category);
    files.field(kWorkFile, work::kOrder.offset, work::kOrder.width).lset(std::string(1, category_order(category)));
    files.field(kWorkFile, work::kDescription.offset, work::kDescription.width)
        .lset(slot_field(rt, kTypeSlot, kTypeDescription));
    files.field(kWorkFile, work::kCode.offset, work::kCode.width).lset(slot_field(rt, kTypeSlot, kTypeCode));
    files.field(kWorkFile, work::kFaaType.offset, work::kFaaType.width).lset(slot_field(rt, kTypeSlot, kTypeFaa));
    files.put(kWorkFile, ++written);
  }
  // Counted as written: a category starting with a NUL or 26 would end the
  // data for a record count taken from the file, and every type after it
  // would be missing from the list.
  return written;
}

// The printed list: pages of at most 58 lines before a type line, a heading
// on every page and over every category group.
class ListPrinter {
 public:
  ListPrinter(Runtime& rt, int file) : rt_(rt), file_(file) {}

  void form_feed() { out(rt_.printer.PrtFormFeed); }

  void type_line(const std::string& group, const std::string& category) {
    if (lines_ >= kLinesPerPage || page_ == 0) {
      new_page(group, category);
    } else if (group != previous_group_) {
      heading(group, category);
    }
    line(spaces(5) + work_field(rt_, work::kCode) + spaces(3) + work_field(rt_, work::kDescription) +
         spaces(3) + work_field(rt_, work::kFaaType));
    ++lines_;
    previous_group_ = group;
  }

 private:
  void out(std::string_view text) { rt_.files->print(file_, text); }
  void line(std::string_view text) { rt_.files->print_line(file_, text); }

  std::string underlined(std::string_view text) const {
    return rt_.printer.PrtUnderlineOn + std::string(text) + rt_.printer.PrtUnderlineOff;
  }

  void new_page(const std::string& group, const std::string& category) {
    if (page_ > 0) form_feed();
    ++page_;
    line(rt_.printer.PrtCondensedOff + "     Page" + str_int(page_) + " " + " Rev. " + rt_.today.SystemDate8);
    line("");
    line(spaces(30) + underlined("VIRN AIRCRAFT CODES"));
    lines_ = 2;
    heading(group, category);
  }

  void heading(const std::string& group, const std::string& category) {
    std::string title = category_title(category);
    if (group == previous_group_) title += " (cont'd)";
    line("");
    line("");
    line(spaces(round_to_long((80.0 - static_cast<double>(title.size())) / 2.0)) + underlined(title));
    line("");
    line(spaces(5) + underlined("VIRN Code") + spaces(2) + underlined("Aircraft Description") + spaces(13) +
         underlined("FAA Type"));
    lines_ += 5;
  }

  Runtime& rt_;
  int file_;
  int page_ = 0;
  int lines_ = 0;
  std::string previous_group_;
};

bool esc_pressed(Runtime& rt) {
  const uint16_t waiting = rt.peek_key();
  if (waiting == 0) return false;
  if ((waiting & 0xFF) == 27) {
    rt.take_held_key();  // the Esc is the answer: take it
    return true;
  }
  // A key typed for later stays held; the keys pressed after it are looked
  // at (and let go), so an Esc behind it still stops the list.
  return (rt.keys.poll_key() & 0xFF) == 27;
}

// Prints the count records of the sorted work file; false when a printer
// failure stopped it (runtime error number in error).
bool print_work_file(Runtime& rt, long count, int& error) {
  std::string device = rt.settings.PrinterDevice;
  const int printer = rt.files->freefile();
  OPENER(rt, "O", printer, device, 128, opener_option::kPlain);
  try {
    ListPrinter list(rt, printer);
    for (long n = 1; n <= count; ++n) {
      rt.files->get(kWorkFile, n);
      if (esc_pressed(rt)) break;
      // Types of unknown categories print as one miscellaneous group, so the
      // group is told by the order digit, not by the code.
      list.type_line(work_field(rt, work::kOrder), work_field(rt, work::kCategory));
    }
    list.form_feed();
    rt.files->close(printer);
  } catch (const RuntimeError& e) {
    error = e.number();
    try {
      rt.files->close(printer);
    } catch (const RuntimeError&) {
    }
    return false;
  }
  return true;
}

}  // namespace

char category_order(std::string_view category) {
  for (const Category& c : kCategories)
    if (category == c.code) return c.order;
  return kMiscOrder;
}

std::string category_title(std::string_view category) {
  for (const Category& c : kCategories)
    if (category == c.code) return std::string(c.title);
  return std::string(kMiscTitle);
}

void print_codes_list(Runtime& rt) {
  row25(rt, "Copying Records ...", true);
  PLSWAIT(rt);
  // Work files of runs that were killed outright go first; those of
  // stations printing now are locked and stay.
  std::string folder;
  if (rt.dos->getcwd(0, &folder) == 0) {
    rt.dos->remove_stale_work_files(std::string(1, rt.dos->current_drive()) + ":" + folder);
  }
  try {
    // Never put in place: where the data folder is read-only it goes to
    // the host's folder for temporary files.
    rt.files->open_work_record(kWorkFile, kWorkName, work::kLength, NumberedFiles::WorkFileUse::kScratch);
  } catch (const RuntimeError& e) {
    // A folder where no file can be made: the list cannot be sorted, and
    // the program goes on.
    BEEP(rt);
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message),
            pad_right("No list: no work file can be made here (error" + str_int(e.number()) + ").  Press any key.",
                      80));
    screen_key_wait(rt);
    return;
  }
  long count = 0;
  try {
    // Copied in one step under the table's change lock: a change another
    // station makes meanwhile is in the list whole or not at all.
    TableChangeLock lock(rt, table_slot(rt, kTypeSlot), TableChangeLock::Busy::kAsk);
    count = copy_types(rt);
  } catch (const RuntimeError& e) {
    if (e.number() != rt_error::kDiskFull) throw;
    // No room for the copy: closing the work file removes it, and the
    // program goes on at its list.
    rt.files->close(kWorkFile);
    BEEP(rt);
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message), pad_right("No list: the disk is full.  Press any key.", 80));
    screen_key_wait(rt);
    return;
  }

  row25(rt, "Sorting Records ...", false);
  int sorted = 0;
  SORT(rt, kWorkFile, std::string(kWorkName), count, work::kLength, work::kSortStart, work::kSortLength, sorted);
  if (sorted == -1) {
    // Esc stopped the disk sort: a list out of order is no list; nothing
    // is printed.
    rt.files->close(kWorkFile);
    return;
  }

  row25(rt, "Printing Records ...  <ESC> to terminate", true);
  PLSWAIT(rt);
  int error = 0;
  const bool printed = print_work_file(rt, count, error);
  rt.files->close(kWorkFile);
  if (!printed) {
    BEEP(rt);
    PRINTAT(rt, 25, 1, rt.settings.colour(Colour::Message),
            pad_right("Printing stopped: printer error" + str_int(error) + ".  Press any key.", 80));
    screen_key_wait(rt);
  }
}

}  // namespace virn
