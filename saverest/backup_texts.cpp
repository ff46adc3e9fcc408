/*
 * Builds the wording of the error window, the diskette prompt and the erase questions from plain
 * values, drawing nothing and reading no keys. error_window_text and erase_question_text return
 * one line, while prompt_texts fills the prompt in place and the screens then place its lines by
 * position. The number and order of those lines therefore matter as much as their words.
 */
#include "core/numtext.h"
#include "saverest/backup_ui.h"
#include "virn/platform/errors.h"

namespace virn::saverest {

std::string error_window_text(const DriveError& error) {
  // Tested first and for both sides, because the runtime number alone would have the switch word a
  // locked file as a drive fault.
  if (error.dos == dos_error::kSharingViolation || error.dos == dos_error::kLockViolation)
    return "File in Use at Another Station !!";
  if (error.side == ErrorSide::kDataFolder) {
    // Caught here because the switch's text for 61 asks for a new diskette, which does not help a
    // full data drive. What this block does not catch goes on to the switch.
    if (error.runtime == rt_error::kDiskFull) return "Data Drive is Full !!";
    // A read-only file system; a permission the host refuses may be to
    // read (a source) or to write (a restored file).
    if (error.dos == dos_error::kWriteProtected) return "Data Folder is Read-Only !!";
    if (error.dos == dos_error::kAccessDenied && error.runtime == rt_error::kPermissionDenied)
      return "No Access to a File of the Data Folder !!";
  }
  switch (error.runtime) {
    case 70: return "Disk is Write Protected!!";
    case 71: return "Disk Drive Not Ready !!";
    case 68: return "Disk Drive Not Available !!";
    case 61: return "Disk Full, Insert New Disk and Press F1";
    // 72 is the platform's unformatted diskette.
    // Where F1 formats nothing (a restore reads its diskettes and never
    // formats them) the window does not offer it.
    case 57:
    case 72: return error.format_allowed ? "Disk Not Formatted!!  Press F1 to FORMAT" : "Disk Not Formatted!!";
    default: return "Check Disk Drive " + std::string(1, error.drive) + " !! " + str_int(error.runtime);
  }
}

void prompt_texts(DiskettePrompt& prompt) {
  const std::string drive(1, prompt.drive);
  // Emptied first, so a prompt can be filled again, for instance after pack_on changed, without
  // its lines doubling.
  prompt.title.clear();
  prompt.lines.clear();
  if (prompt.form == PromptForm::kFirst) {
    if (prompt.archive) {
      prompt.title = " ARCHIVE " + prompt.first_text + " ";
    } else {
      prompt.lines.push_back("BACKING UP: " + prompt.label);
    }
    prompt.lines.push_back("INSERT A DISK IN DRIVE " + drive);
  } else {
    const bool complete = prompt.form == PromptForm::kComplete;
    prompt.lines.push_back(complete ? "...." + prompt.mode_word + " COMPLETE...." : "DISK FULL!");
    if (prompt.archive) {
      prompt.lines.push_back("REMOVE DISK AND LABEL AS ");
      prompt.lines.push_back(prompt.first_text + " archive for " + prompt.second_text);
    } else {
      prompt.lines.push_back("REMOVE DISK AND LABEL as #" + str_int(prompt.disk_number) + " OF " + prompt.label);
      // The blank third line keeps the count at four, so the closing line lands on row 14 for a
      // module as it does for an archive.
      prompt.lines.push_back("");
    }
    prompt.lines.push_back(complete ? "Press any key to continue...." : "INSERT ANOTHER DISK IN DRIVE " + drive);
  }
  if (prompt.form == PromptForm::kComplete) {
    prompt.key_line = "Press any key to Continue...";
  } else {
    // F3 is worded as what it will do, the opposite of pack_on. The longest row, with DO NOT PACK
    // DATA and the mode word Archive, is 77 characters and fits the 80 columns.
    const std::string pack_key =
        !prompt.packer_present ? "" : prompt.pack_on ? "F3=DO NOT PACK DATA" : "F3=PACK DATA";
    prompt.key_line = "F1=FORMAT DISK   " + pack_key + "   ESC=ABORT  -  Any other key to " + prompt.mode_word;
  }
}

std::string erase_question_text(EraseKind kind, std::string_view label, char drive) {
  constexpr std::string_view kTail = " will be erased...Continue (Y/N)?";
  switch (kind) {
    case EraseKind::kOtherModule: return std::string(label) + std::string(kTail);
    case EraseKind::kForeign:
      return "Non VIRN Files on Disk in Drive " + std::string(1, drive) + std::string(kTail);
    case EraseKind::kFixedDisk: return "WARNING!  All files on your hard drive" + std::string(kTail);
  }
  return {};
}

}  // namespace virn::saverest
