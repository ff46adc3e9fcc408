/*
 * Opens files for reading and writing, or deletes them, with the sharing bits chosen from the
 * network flag and the DOS version.
 */
#include "saverest/opener.h"

#include "virn/platform/dos.h"
#include "virn/platform/settings.h"

namespace virn::saverest {

uint8_t saverest_open_mode(const Runtime& rt, bool write) {
  // Without platform data DOS 6 is assumed, so the network flag alone decides on sharing.
  const int dos_major = rt.platform ? rt.platform->dos_major : 6;
  const bool shared = !rt.settings.NetworkFlag.empty() && dos_major >= 3;
  const uint8_t access = write ? open_mode::kReadWrite : open_mode::kRead;
  return static_cast<uint8_t>(access | (shared ? open_mode::kDenyNone : open_mode::kCompatibility));
}

int saverest_open(Runtime& rt, OpenKind kind, std::string_view name, int* handle) {
  Dos& dos = *rt.dos;
  *handle = -1;
  if (kind == OpenKind::kFresh || kind == OpenKind::kRemove) {
    const int rc = dos.remove(name);
    // For kFresh any other delete error must stop here, or the open below would hand back the old
    // contents.
    if (rc != 0 && rc != 2) return rc;  // only an absent file is harmless here
    if (kind == OpenKind::kRemove) return 0;
  }
  int taken = 0;
  return dos.extended_open(name, saverest_open_mode(rt, true), 0,
                           open_action::kIfExistsOpen | open_action::kIfMissingCreate, handle, &taken);
}

}  // namespace virn::saverest
