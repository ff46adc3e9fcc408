/*
 * Opens or removes one numbered file, repeating the work until it succeeds, the user declines a
 * retry or no repair applies. OPENER runs a step machine, close and then remove or open, inside a
 * try block: a RuntimeError leaves the step as it was, so the next pass repeats the step that
 * failed. The handler tries silent repairs first, then the question on row 25, and hands what
 * remains to the fatal report, which ends in ProgramExit. The name really opened stays apart from
 * the caller's, as a drive letter or printer colon may be added.
 */
#include "startup/opener.h"

#include <iostream>

#include "core/numtext.h"
#include "input/keys.h"
#include "screen/files.h"
#include "screen/screen.h"
#include "virn/platform/dos.h"
#include "virn/platform/errors.h"
#include "virn/platform/exit.h"
#include "virn/platform/numbered_files.h"
#include "virn/platform/settings.h"

namespace virn {

namespace {

// The row-25 message of an error the user may fix, before the open name.
const char* retry_message(int code) {
  // The null default is also what askable tests, so a case added here makes its code one the user
  // is asked about.
  switch (code) {
    case rt_error::kDeviceIO: return "DEV I/O ERROR";
    case rt_error::kDeviceUnavailable: return "DEV UNAVAILABLE ";
    case rt_error::kPermissionDenied: return "ACCESS DENIED FOR OPENING ";
    case rt_error::kDiskNotReady: return "DRIVE IS NOT READY FOR OPENING ";
    case rt_error::kDiskMediaError: return "MEDIA ERROR WHILE OPENING ";
    case rt_error::kPathFileAccess: return "INVALID PATH/FILENAME ";
    case rt_error::kPathNotFound: return "PATH NOT FOUND ";
    default: return nullptr;
  }
}

// A refusal (70) of a file, folder or disk that cannot be written, rather
// than of a file in use at another station.
bool read_only_refusal(int code, int dos_code) {
  return code == rt_error::kPermissionDenied && is_read_only_refusal(dos_code);
}
constexpr std::string_view kReadOnlyMessage = "READ-ONLY FILE OR FOLDER: ";
constexpr std::string_view kReadOnlyReport = "This File or its Disk is Read-Only...It Cannot Be Changed Here";

bool printer_repairable(int code) {
  return code == rt_error::kDeviceIO || code == rt_error::kDeviceUnavailable ||
         code == rt_error::kDiskNotReady || code == rt_error::kPathFileAccess ||
         code == rt_error::kPathNotFound;
}

// Code 70 from another station's sharing mode or lock, not from the rights
// of the file or its folder.
bool sharing_conflict(int code, int dos_code) {
  return code == rt_error::kPermissionDenied &&
         (dos_code == dos_error::kSharingViolation || dos_code == dos_error::kLockViolation);
}

bool askable(int code) {
  // kFeatureUnavailable has no text because OPENER answers it without a question, by a plain open.
  return retry_message(code) != nullptr || code == rt_error::kFeatureUnavailable;
}

[[noreturn]] void fatal_report(Runtime& rt, int code, int dos_code, const std::string& open_name, int n) {
  Display& d = rt.display;
  if (!rt.no_dialogue) {
    d.clear(0x07);
    BEEP(rt);
    d.set_tty_attr(0x07);
    d.set_cursor(1, 1);
  }
  auto line = [&](const std::string& text) {
    if (rt.no_dialogue) {
      std::cerr << text << std::endl;
      return;
    }
    d.tty_write(text);
    d.tty_newline();
  };
  // Must come before the general test for code 70, which would also match a read-only refusal.
  if (read_only_refusal(code, dos_code)) {
    line(std::string(kReadOnlyReport));
    line("FILE: " + open_name);
  } else if (code == rt_error::kPermissionDenied) {
    line("This Program or File is in use elsewhere...Try Again Later");
  } else if (code == rt_error::kPathFileAccess || code == rt_error::kPathNotFound ||
             code == rt_error::kTooManyFiles) {
    line("Check your CONFIG.SYS file.");
    line("VIRN requires BUFFERS=20 and Files=20");
  } else {
    std::string phone = rt.platform ? rt.platform->support_phone : std::string(kDefaultSupportPhone);
    line("AN ERROR HAS OCCURRED IN VIRN");
    line("");
    line("PLEASE CONTACT TARNWICK SOFTWARE AT " + phone);
    line("ERROR:" + str_int(code));
    line("FILE: " + open_name);
    line("BUFFER NUMBER:" + str_int(n));
  }
  if (!rt.no_dialogue) {
    // The explanation stays readable after the end.
    d.keep_rows_at_end(1, d.cursor_row());
    CURSOFF(rt);
    ANYKEY(rt);
    CURSON(rt);
    d.set_cursor(24, 1);
  }
  if (rt.files) rt.files->close_all();
  throw ProgramExit(exit_status::kFatal, "file error " + std::to_string(code) + " on " + open_name);
}

}  // namespace

std::string shorten_name(const std::string& name) {
  if (name.size() <= 8) return name;
  std::string path, file = name;
  size_t slash = name.rfind('\\');
  if (slash != std::string::npos) {
    path = name.substr(0, slash + 1);
  } else {
    size_t colon = name.find(':');
    if (colon != std::string::npos) path = name.substr(0, colon + 1);
  }
  // The path keeps its full length: C:\DATA\LONGFILENAME.DAT becomes C:\DATA\LONGFILE.DAT, and
  // A:LEDGERBOOK, which has no dot, becomes A:LEDGERBO.
  file = name.substr(path.size());
  size_t dot = file.find('.');
  if (dot != std::string::npos && dot >= 8) {
    file = file.substr(0, 8) + file.substr(dot);
  } else if (dot == std::string::npos) {
    file = left(file, 8);
  }
  return path + file;
}

void OPENER(Runtime& rt, std::string& mode, int n, std::string& name, int record_length, int option,
            std::string& drive) {
  NumberedFiles& files = *rt.files;
  int retries = 0;
  mode = upper(mode);
  int drive_code = option % 10;
  int action = option / 10;

  bool plain = false;
  // Code 4 stays shared, codes 0 to 2 are plain, and code 3 is plain only while NetworkFlag is
  // empty; a DOS before version 3 then makes them all plain.
  if (drive_code != opener_option::kShared) plain = drive_code < 3 || rt.settings.NetworkFlag.empty();
  int major = 0, minor = 0;
  DOSVER(rt, major, minor);
  if (major < 3) plain = true;

  DriveInfo info = DRVINFO(rt, "@");

  name = shorten_name(name);
  std::string open_name = name;
  drive = "@";
  if (info.media != 0xF8) {
    if (drive_code == opener_option::kPlainDriveA) {
      open_name = "A:" + name;
      drive = "A:";
    } else if (drive_code == opener_option::kPlainDriveB) {
      open_name = "B:" + name;
      drive = "B:";
    }
  }

  // The steps that can fail; a retry repeats the failed step from its start.
  enum Step { kClose, kRemove, kOpen, kDone };
  Step step = kClose;
  while (step != kDone) {
    try {
      switch (step) {
        case kClose:
          files.close(n);
          step = action == 3 ? kRemove : kOpen;
          break;
        case kRemove: {
          int rc = rt.dos->remove(open_name);
          if (rc != 0) throw RuntimeError(rt.dos->last_error().runtime, open_name);
          step = kDone;
          break;
        }
        case kOpen:
          if (mode == "R")
            files.open_record(n, open_name, record_length, !plain);
          else if (mode == "O")
            files.open_output(n, open_name, record_length);
          step = kDone;
          break;
        case kDone:
          break;
      }
    } catch (const RuntimeError& e) {
      int code = e.number();
      const int dos_code = e.dos_code();
      // A printer name such as LPT1 becomes LPT1: in the settings as well, so later opens start
      // with the colon. Once the colon is there this test fails, so the repair cannot loop.
      if (printer_repairable(code) && open_name == rt.settings.PrinterDevice &&
          rt.settings.PrinterDevice.find(':') == std::string::npos) {
        rt.settings.PrinterDevice += ":";
        open_name = rt.settings.PrinterDevice;
        continue;
      }
      // Five silent retries are allowed; a sixth such error has no question of its own and goes to
      // the fatal report.
      if (code == rt_error::kFileAlreadyOpen && retries < 5) {
        ++retries;
        files.close(n);
        continue;
      }
      // A file that is already missing counts as removed.
      if (code == rt_error::kFileNotFound && action == 3) {
        step = kDone;
        continue;
      }
      // The file number is closed before the throw, so the caller can skip this work and go on.
      if (rt.no_dialogue && rt.in_use_comes_back && sharing_conflict(code, dos_code)) {
        files.close(n);
        throw FileInUseElsewhere(open_name);
      }
      if (askable(code) && (!rt.no_dialogue || code == rt_error::kFeatureUnavailable)) {
        LINESAVE(rt, 25);
        if (code == rt_error::kFeatureUnavailable) {
          plain = true;
          continue;
        }
        // retry_message cannot be null here: askable has passed the code, and the one code without
        // a text has already gone back to the loop.
        const std::string message =
            read_only_refusal(code, dos_code) ? std::string(kReadOnlyMessage) : std::string(retry_message(code));
        // The name fills the row first and the question is laid over it, 13 characters from column
        // 65 to 77 with the answer read at 79, so a long name is partly covered.
        PRINTAT(rt, 25, 1, 0x4F, pad_right(message + open_name, 80));
        PRINTAT(rt, 25, 65, 0x0E, "RE-TRY (Y/N)?");
        CURSON(rt);
        if (INCHAR(rt, 25, 79, "YN") == "Y") {
          LINEREST(rt);
          continue;
        }
      }
      // An answer of N comes here too, with row 25 not restored, because the report clears the
      // screen.
      fatal_report(rt, code, dos_code, open_name, n);
    }
  }
}

void OPENER(Runtime& rt, std::string mode, int n, std::string& name, int record_length, int option) {
  std::string drive;
  OPENER(rt, mode, n, name, record_length, option, drive);
}

bool open_startup_file(Runtime& rt, int file_number, std::string name, int record_length, int option) {
  uint8_t attributes = 0;
  // False needs both: the file is missing and no new one can be made. Any other trouble with the
  // attributes is left to OPENER, which can ask for a retry.
  if (rt.dos->get_attributes(name, &attributes) != 0 && rt.dos->last_error().dos == dos_error::kFileNotFound &&
      rt.dos->check_creatable(name) != 0) {
    rt.files->close(file_number);
    return false;
  }
  OPENER(rt, "R", file_number, name, record_length, option);
  return true;
}

}  // namespace virn
