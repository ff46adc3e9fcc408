/*
 * Gives a run its own list file and keeps the exclusive handle from creation as the sign that the
 * file is in use. While hold_ is 0 or more, prepare() reuses the file and remove() has something
 * to delete. The leftover cleanup tries the same exclusive open on each matching name, so it
 * deletes only files nobody holds.
 */
#include "logmend/work_list.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <vector>

#include "virn/platform/dos.h"
#include "virn/platform/errors.h"

namespace virn::logmend {

namespace {

constexpr uint8_t kExclusive = open_mode::kReadWrite | open_mode::kDenyAll;

std::string name_of(unsigned number) {
  // Twelve characters and the NUL fit; the mask keeps six digits, so 0x1A2B3 gives LM01A2B3.RPT.
  char text[16];
  std::snprintf(text, sizeof text, "LM%06X.RPT", number & 0xFFFFFFu);
  return text;
}

}  // namespace

bool work_list_name(const std::string& name) {
  if (name.size() != 12 || name.compare(0, 2, "LM") != 0 || name.compare(8, 4, ".RPT") != 0) {
    return false;
  }
  for (size_t i = 2; i < 8; ++i) {
    const char c = name[i];
    // Upper case only, as %X in name_of writes the digits.
    if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) return false;
  }
  return true;
}

bool WorkList::prepare() {
  Dos& dos = *rt_.dos;
  if (hold_ >= 0) {
    // A new choice starts from an empty list.
    uint32_t at = 0, put = 0;
    // A DOS write of zero bytes cuts the file at the current position, hence the seek to 0 first.
    if (dos.seek(hold_, 0, 0, &at) != 0 || dos.write(hold_, nullptr, 0, &put) != 0) {
      failure_ = "CANNOT EMPTY THE AIRCRAFT WORK LIST " + name_;
      return false;
    }
    return true;
  }
  // The process number makes clashes rare; a name in use (another station's
  // list, or a leftover it still holds) is passed over.
  const unsigned first = static_cast<unsigned>(::getpid());
  for (unsigned k = 0; k < 64; ++k) {
    const std::string name = name_of(first + k);
    int handle = -1;
    // Fails on an existing file, so checking and creating are one step and two stations cannot
    // both take a name.
    const int rc = dos.extended_open(name, kExclusive, 0,
                                     open_action::kIfExistsFail | open_action::kIfMissingCreate, &handle);
    if (rc == 0) {
      name_ = name;
      hold_ = handle;
      return true;
    }
    // A folder or disk that cannot be written refuses every name alike.
    if (is_read_only_refusal(rc) && dos.last_error().runtime == rt_error::kPermissionDenied) {
      failure_ = "CANNOT CREATE THE AIRCRAFT WORK LIST " + name + ": THE DATA FOLDER IS READ-ONLY";
      return false;
    }
    // These three codes can concern this name alone, so the next is tried; another error ends the
    // search at once.
    if (rc != dos_error::kFileExists && rc != dos_error::kAccessDenied &&
        rc != dos_error::kSharingViolation) {
      failure_ = "CANNOT CREATE THE AIRCRAFT WORK LIST " + name;
      return false;
    }
  }
  failure_ = "CANNOT CREATE THE AIRCRAFT WORK LIST: EVERY NAME IS IN USE";
  return false;
}

void WorkList::remove() {
  if (hold_ < 0) return;
  Dos& dos = *rt_.dos;
  // Closed before deletion, as the handle denies all other access; hold_ at -1 makes a second
  // call, such as the destructor's, do nothing.
  dos.close(hold_);
  hold_ = -1;
  dos.remove(name_);
  name_.clear();
}

void remove_leftover_work_lists(Runtime& rt) {
  Dos& dos = *rt.dos;
  std::vector<std::string> names = dos.find_names("LM*.RPT");
  // The wildcard also matches names like LMX.RPT, which must not be deleted.
  std::erase_if(names, [](const std::string& name) { return !work_list_name(name); });
  for (const std::string& name : names) {
    int handle = -1;
    if (dos.extended_open(name, kExclusive, 0, open_action::kIfExistsOpen, &handle) != 0) continue;
    dos.close(handle);
    dos.remove(name);
  }
}

}  // namespace virn::logmend
