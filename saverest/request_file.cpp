/*
 * Takes a request file apart into a header and entries, judges the header, and writes the marks
 * and the copy that answer it. read_request loads the bytes; parse_request then works in memory,
 * cutting records by position and handing them to the two record parsers. Entries carry their own
 * valid flag while request_problem looks at the header alone, so a caller has to look at both. The
 * functions that touch files return a DOS code, 0 for success.
 */
#include "saverest/request_file.h"

#include "saverest/file_bytes.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn::saverest {

namespace R = request_layout;

namespace {

// This program's own name, which a request may not name as its return
// program (it would start SAVEREST again on the answered request).
constexpr std::string_view kOwnProgram = "SAVEREST";
// The start-up reads this file of the data folder as configuration; an
// answer copy must never take its place.
constexpr std::string_view kConfigurationStem = "NETPRINT";

// The last column holds the highest byte, so the loop runs backwards: bytes 10 01 00 00 (hex) give
// 0x110 = 272, and four FF bytes come out as -1. The field must be four columns wide; columns past
// a short record count as zero.
int32_t little_endian(std::string_view record, const Field& field) {
  const std::string bytes = field_bytes(record, field);
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | uint8_t(bytes[std::size_t(i)]);
  return int32_t(value);
}

std::optional<int> two_column_number(std::string_view record, const Field& field) {
  const auto n = read_count(field_bytes(record, field));
  if (!n) return std::nullopt;
  return int(*n);
}

std::string stem_of(std::string_view name) {
  return dos_upper(name.substr(0, name.find('.')));
}

}  // namespace

RequestHeader parse_request_header(std::string_view record) {
  RequestHeader h;
  h.return_program = field_trimmed(record, R::kReturnProgram);
  h.kind = field_bytes(record, R::kKind)[0];
  h.count = two_column_number(record, R::kCount);
  h.first_text = field_bytes(record, R::kFirstText);
  h.drive = field_bytes(record, R::kDrive)[0];
  h.second_text = field_bytes(record, R::kSecondText);
  h.module = two_column_number(record, R::kModule);
  return h;
}

RequestEntry parse_request_entry(std::string_view record, int record_number) {
  RequestEntry e;
  e.record = record_number;
  // The folder prefix comes from the name's own columns only: the binary
  // offset and count that follow may hold any byte, a backslash included.
  e.data_name = field_trimmed(record, R::kDataName);
  // The prefix keeps its closing backslash: "MTXTFILE\AB" splits into "MTXTFILE\" and "AB".
  const auto slash = e.data_name.rfind('\\');
  e.prefix = slash == std::string::npos ? "" : e.data_name.substr(0, slash + 1);
  e.name = slash == std::string::npos ? e.data_name : e.data_name.substr(slash + 1);
  e.disk_name = field_trimmed(record, R::kDiskName);
  e.done = field_bytes(record, R::kDone)[0] == 'Y';
  e.offset = little_endian(record, R::kOffset);
  e.count = little_endian(record, R::kByteCount);
  e.valid = is_plain_dos_name(e.name) && is_plain_dos_name(e.disk_name) &&
            is_plain_dos_folder_prefix(e.prefix);
  return e;
}

// The first problem found is returned, so the return program is judged before module and count. A
// kind other than A or R gets no module or count test and can come out as kNone.
RequestProblem request_problem(const RequestHeader& h) {
  if (!h.return_program.empty()) {
    if (!is_plain_dos_name(h.return_program)) return RequestProblem::kReturnProgram;
    if (stem_of(h.return_program) == kOwnProgram) return RequestProblem::kSelf;
    if (stem_of(h.return_program) == kConfigurationStem) return RequestProblem::kAnswerCopy;
  }
  if (h.kind == 'A' || h.kind == 'R') {
    if (!h.module || *h.module < 1 || *h.module > kLargestRequestModule) return RequestProblem::kModule;
    if (!h.count) return RequestProblem::kCount;
  }
  return RequestProblem::kNone;
}

Request parse_request(std::string_view bytes) {
  Request out;
  out.header = parse_request_header(bytes.substr(0, kRequestRecordLength));
  out.problem = request_problem(out.header);
  const int wanted = out.header.count.value_or(0);
  // The division drops a partial last record. With N = 3 and 200 bytes there are 2 whole records:
  // record 2 is parsed, record 3 is not there, and missing_entries becomes 3 - 1 = 2.
  const std::size_t whole_records = bytes.size() / kRequestRecordLength;
  for (int i = 0; i < wanted; ++i) {
    const std::size_t record = std::size_t(i) + 2;
    if (record > whole_records) {
      out.missing_entries = wanted - i;
      break;
    }
    out.entries.push_back(
        parse_request_entry(bytes.substr((record - 1) * kRequestRecordLength, kRequestRecordLength), int(record)));
  }
  return out;
}

int read_request(Dos& dos, std::string_view name, Request* out) {
  // Record 1 and the most entries a two-column N can name.
  constexpr uint64_t kLongestRequest = 100 * kRequestRecordLength;
  std::string bytes;
  if (int rc = read_whole_file(dos, name, &bytes, kLongestRequest)) return rc;
  *out = parse_request(bytes);
  return 0;
}

void set_done_mark(std::string& record) {
  // put_field refuses a field outside the record, so a short record is first padded with blanks
  // until column 25 exists.
  if (record.size() < kRequestRecordLength) record.resize(kRequestRecordLength, ' ');
  put_field(record, R::kDone, "Y");
}

std::string error_record() {
  std::string record = blank_record(kRequestRecordLength);
  put_field(record, R::kAnswerState, "ERROR");
  return record;
}

int write_done_mark(Dos& dos, int handle, int record_number) {
  // Record 1 is the header and has no done mark, so numbers below 2 write nothing and still return
  // 0. Record 2 gives offset 80 + 24 = 104.
  if (record_number < 2) return 0;
  const uint64_t offset = uint64_t(record_number - 1) * kRequestRecordLength + uint64_t(R::kDone.column - 1);
  return write_at(dos, handle, offset, "Y");
}

int write_error_record(Dos& dos, int handle) { return write_at(dos, handle, 0, error_record()); }

std::optional<std::string> answer_copy_name(std::string_view return_program) {
  if (return_program.empty()) return std::nullopt;
  return std::string(return_program.substr(0, return_program.find('.'))) + ".SYS";
}

int write_answer_copy(Dos& dos, std::string_view request_name, std::string_view answer_name) {
  int request = -1;
  if (int rc = dos.open(request_name, open_mode::kRead | open_mode::kDenyNone, &request)) return rc;
  int work = -1;
  // Two handles are open from here on: a failed create closes the request, and a failed copy
  // discards the work file as well.
  if (int rc = dos.create_work_file(answer_name, &work)) {
    dos.close(request);
    return rc;
  }
  const int copied = copy_to_end(dos, request, work);
  dos.close(request);
  if (copied != 0) {
    dos.discard_work_file(work);
    return copied;
  }
  return dos.finish_work_file(work, answer_name);
}

}  // namespace virn::saverest
