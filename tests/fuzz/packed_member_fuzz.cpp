// Feeds the unpacker an arbitrary packed file, as a diskette from anywhere
// may carry one.
//
// The input is the member, unpacked once from memory and once from a file
// of a data folder into a work file beside a target, and once fed to the
// unpacker in pieces. Besides the sanitizers' checks: all agree; a member taken is taken whole (its
// unpacked bytes pack and unpack again to themselves); a refused member
// leaves no file, and a taken one leaves nothing until the work file is put
// in place. Unpacked data is capped, as the data drive's room caps it.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_folder.h"
#include "saverest/archiver.h"
#include "virn/platform/dos.h"

namespace {

constexpr std::size_t kRoom = 1 << 20;

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("packed");
  return f;
}

void check(bool ok) {
  if (!ok) std::abort();
}

int host_files() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder().path)) ++n;
  return n;
}

virn::saverest::ByteReader reader_of(const std::string& bytes) {
  auto at = std::make_shared<std::size_t>(0);
  return [&bytes, at](uint8_t* buffer, std::size_t count, std::size_t* got) {
    *got = std::min(count, bytes.size() - *at);
    std::copy_n(bytes.data() + *at, *got, buffer);
    *at += *got;
    return 0;
  };
}

virn::saverest::ByteWriter writer_to(std::string& out) {
  return [&out](const uint8_t* bytes, std::size_t count) {
    if (out.size() + count > kRoom) return 39;
    out.append(reinterpret_cast<const char*>(bytes), count);
    return 0;
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn::saverest;
  const std::string member(reinterpret_cast<const char*>(data), size);
  std::string out;
  const ArchiveResult r = unpack_stream(reader_of(member), writer_to(out));
  // Fed in pieces, as the portions of a file on several diskettes come (the
  // cuts taken from the member's own bytes): the same outcome and bytes.
  {
    std::string pieces_out;
    Unpacker pieces(writer_to(pieces_out));
    for (std::size_t at = 0; at < member.size();) {
      const std::size_t n = std::min(member.size() - at, std::size_t(1 + uint8_t(member[at]) % 97));
      if (!pieces.feed(reinterpret_cast<const uint8_t*>(member.data() + at), n)) break;
      at += n;
    }
    const ArchiveResult p = pieces.finish();
    check(p.error == r.error);
    check(!r.ok() || (pieces_out == out && p.stored_name == r.stored_name && p.mtime == r.mtime));
  }
  if (r.ok()) {
    check(r.out_bytes == out.size());
    std::string again, back;
    check(pack_stream(reader_of(out), writer_to(again), r.stored_name, 0).ok());
    check(unpack_stream(reader_of(again), writer_to(back)).ok());
    check(back == out);
  }

  folder().empty();
  folder().write("MEMBER.GZ", data, size);
  int in = -1;
  check(folder().dos.open("MEMBER.GZ", virn::open_mode::kRead, &in) == 0);
  UnpackedFile u = unpack_file(folder().dos, in, "C:\\TARGET.DAT");
  folder().dos.close(in);
  // The memory cap refuses what the data folder may still take whole.
  if (r.error != ArchiveError::kWrite) check(u.result.error == r.error);
  if (u.result.ok()) {
    check(r.error == ArchiveError::kWrite || u.result.out_bytes == out.size());
    check(folder().dos.discard_work_file(u.handle) == 0);
  } else {
    check(u.handle == -1);
  }
  check(host_files() == 1);
  check(folder().dos.open_handle_count() == 0);
  return 0;
}
