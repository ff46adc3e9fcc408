// Feeds the request file reader an arbitrary SAVEREST.SYS, as any program
// may write one.
//
// The input is the file. It is read, judged, and marked as SAVEREST marks
// it (a "Y" into each entry, then the "ERROR" record) through the file
// services of a data folder. Besides the sanitizers' checks: a request
// judged valid names no return program but a plain name that is not
// SAVEREST and whose answer copy is not NETPRINT.SYS; every valid entry's
// names are plain and its prefix is a folder prefix of plain names; no more
// entries than N are read, and only records the file holds; the marks
// change exactly their bytes and nothing else.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "saverest/request_file.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace {

virn::fuzz::FuzzFolder& folder() {
  static virn::fuzz::FuzzFolder f("request");
  return f;
}

void check(bool ok) {
  if (!ok) std::abort();
}

std::string read_back() {
  std::string bytes;
  int handle = -1;
  if (folder().dos.open("SAVEREST.SYS", virn::open_mode::kRead, &handle) != 0) std::abort();
  char buffer[4096];
  for (;;) {
    uint32_t got = 0;
    if (folder().dos.read(handle, buffer, sizeof buffer, &got) != 0) std::abort();
    if (got == 0) break;
    bytes.append(buffer, got);
  }
  folder().dos.close(handle);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace virn::saverest;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Request r = parse_request(bytes);
  if (r.valid() && !r.header.return_program.empty()) {
    check(virn::is_plain_dos_name(r.header.return_program));
    const std::string& program = r.header.return_program;
    const std::string stem = virn::dos_upper(program.substr(0, program.find('.')));
    check(stem != "SAVEREST" && stem != "NETPRINT");
  }
  check(int(r.entries.size()) <= r.header.count.value_or(0));
  for (const RequestEntry& e : r.entries) {
    check(std::size_t(e.record) * kRequestRecordLength <= size);
    check(e.prefix + e.name == e.data_name);
    if (e.valid) {
      check(virn::is_plain_dos_name(e.name) && virn::is_plain_dos_name(e.disk_name));
      check(virn::is_plain_dos_folder_prefix(e.prefix));
    }
  }

  folder().empty();
  folder().write("SAVEREST.SYS", data, size);
  Request read;
  check(read_request(folder().dos, "SAVEREST.SYS", &read) == 0);
  check(read.entries.size() == r.entries.size() && read.problem == r.problem);
  int handle = -1;
  check(folder().dos.open("SAVEREST.SYS", virn::open_mode::kReadWrite, &handle) == 0);
  std::string expected = bytes;
  for (const RequestEntry& e : r.entries) {
    check(write_done_mark(folder().dos, handle, e.record) == 0);
    expected[std::size_t(e.record - 1) * kRequestRecordLength + 24] = 'Y';
  }
  check(write_error_record(folder().dos, handle) == 0);
  folder().dos.close(handle);
  const std::string error = error_record();
  expected.replace(0, std::min(expected.size(), error.size()), error);
  if (expected.size() < error.size()) expected = error;
  check(read_back() == expected);
  return 0;
}
