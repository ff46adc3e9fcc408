/*
 * Reads one named file whole and sorts the return code into read, missing or unreadable, with a
 * reason in words for the last.
 */
#include "report/folder.h"

#include "virn/platform/errors.h"
#include "virn/platform/file_reads.h"

namespace virn::report {

FolderFiles::Result DosFolder::read(std::string_view name, std::string* bytes, std::string* why) {
  const int rc = read_whole_file(dos_, name, bytes);
  if (rc == dos_error::kNone) return kRead;
  // A failed read leaves no partial content behind, and kMissing goes back without touching why.
  bytes->clear();
  if (rc == dos_error::kFileNotFound || rc == dos_error::kPathNotFound) return kMissing;
  switch (rc) {
    case dos_error::kSharingViolation:
    case dos_error::kLockViolation:
      *why = "in use elsewhere (another station holds it)";
      break;
    case dos_error::kAccessDenied:
      *why = "access denied";
      break;
    default:
      *why = "DOS error " + std::to_string(rc);
  }
  return kUnreadable;
}

}  // namespace virn::report
