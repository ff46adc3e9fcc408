// The formatting dialogue: the drive's type picks FORMAT's switch, a 720 K
// or 360 K diskette asks which drive it sits in, and FORMAT runs on a
// cleared screen whose output stays until a key is pressed.
#include <string>

#include "core/numtext.h"
#include "input/keys.h"
#include "input/menu.h"
#include "saverest/drive_checks.h"
#include "screen/screen.h"
#include "virn/platform/errors.h"
#include "virn/platform/shell.h"

namespace virn::saverest {

namespace {

constexpr int kUnformatted = 31;  // the drive query's code for a diskette without a format

constexpr std::string_view kNoFormat = "DOS FORMAT PROGRAM CANNOT BE FOUND...PRESS ANY KEY TO CONTINUE";
constexpr std::string_view kNotSupported = "Requested format not supported by this utility";
constexpr std::string_view kChoices720 = "1) = 1.44M HC (High Capacity) DRIVE      2) = 720K DRIVE";
constexpr std::string_view kChoices360 = "1) = 1.2M HC (High Capacity) DRIVE       2) = 360K DRIVE";
constexpr std::string_view kWarning360 =
    "A 360K disk formatted on a 1.2M HC drive~is not always readable by other machines^Format anyway?  [Y/N]";
constexpr std::string_view kAbortLine = "To Abort DOS Format, Press the CONTROL and BREAK KEY simultaneously";

std::string ask(Runtime& rt, std::string_view message, std::string_view keys) {
  std::string answer;
  ASK(rt, ask::kLine2Message, message, ask::kSilent, keys, ask::kAnswerKeys, answer);
  return answer;
}

}  // namespace

FormatResult format_diskette(Runtime& rt, const FormatRequest& request) {
  FormatResult result;
  const uint8_t prompt = rt.settings.colour(Colour::Prompt);
  if (request.format_directory.empty()) {
    LINESAVE(rt, 25);
    BEEP(rt);
    PRINTAT(rt, 25, 1, prompt, spaces(80));
    PRINTAT(rt, 25, 1, prompt, kNoFormat);
    screen_key_wait(rt);
    LINEREST(rt);
    result.outcome = FormatOutcome::kNoFormatProgram;
    return result;
  }

  const std::string drive_string = std::string(1, request.drive) + ":";
  DriveReport drive = drive_information(rt, drive_string);
  // An unformatted diskette answers the drive query with an error; it takes
  // the type of the drive it sits in, or it could never be formatted here.
  if (drive.status == kUnformatted && request.drive_type) {
    drive.status = 0;
    drive.media = request.drive_type->media;
    drive.type_text = media_type_text(request.drive_type->media, request.drive_type->total_bytes());
  }
  if (drive.status != 0) {
    result.outcome = FormatOutcome::kDriveError;
    result.status = drive.status;
    return result;
  }
  if (!is_formattable_type(drive.type_text)) {
    std::string answer;
    ASK(rt, ask::kLine2Message, kNotSupported, ask::kSilent, "", ask::kAnyKey, answer);
    result.outcome = FormatOutcome::kNotSupported;
    return result;
  }

  SCRSAVE(rt);
  std::string format_switch;
  std::string_view choices;
  if (drive.type_text == "720 K") {
    choices = kChoices720;
    format_switch = "/N:9";
  } else if (drive.type_text == "360 K") {
    choices = kChoices360;
    format_switch = "/4";
  }
  if (!format_switch.empty()) {
    const std::string answer =
        ask(rt, "Select floppy disk drive type for drive:  " + drive_string + "~ ^" + std::string(choices), "12");
    if (answer != "1" && answer != "2") {
      SCRREST(rt);
      return result;
    }
    if (drive.type_text == "360 K" && answer == "1" && ask(rt, kWarning360, "YN") != "Y") {
      SCRREST(rt);
      return result;
    }
    if (answer == "2") format_switch.clear();
  }

  rt.display.clear();
  PRINTAT(rt, 1, 1, prompt, kAbortLine);
  rt.display.set_cursor(3, 1);
  result.command = request.format_directory + "\\format " + drive_string + format_switch;
  result.status = rt.shell != nullptr ? rt.shell->run(result.command) : 1;
  result.outcome = FormatOutcome::kRan;
  // FORMAT asks nothing here, so what it wrote stays on the screen until
  // the user has read it.
  ANYKEY(rt);
  SCRREST(rt);
  return result;
}

}  // namespace virn::saverest
