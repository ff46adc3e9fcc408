// The interpreter's file commands: COPY, TYPE, DEL/ERASE and REN/RENAME,
// each on the DOS file services with DOS's own messages.
#include <algorithm>
#include <string>
#include <vector>

#include "shell_parts.h"
#include "virn/platform/dos.h"
#include "virn/platform/dos_names.h"

namespace virn {

using namespace shell_words;

int DosCommandInterpreter::cmd_copy(const Command& cmd, Output& out) {
  for (const auto& s : cmd.switches) {
    if (s != "V" && s != "Y" && s != "-Y" && s != "B" && s != "A") {
      out.line("Invalid switch - /" + s);
      return 1;
    }
  }
  auto copied = [&](int n) {
    out.line(pad_left(std::to_string(n), 9) + " file(s) copied");
  };
  if (!parameters_fit(cmd, out, 1, 2)) return 1;
  const std::string& src = cmd.args[0];
  const std::string dst = cmd.args.size() > 1 ? cmd.args[1] : std::string();
  if (!valid_name(src, true) || (!dst.empty() && !valid_name(dst, true))) {
    out.line("Invalid filename or file not found");
    copied(0);
    return 1;
  }
  if (!device_name(src).empty()) {
    out.line("Cannot do binary reads from a device");
    copied(0);
    return 1;
  }

  std::string pattern = src;
  uint8_t attr = 0;
  if (names_folder_by_form(src) ||
      (!has_wildcards(src) && dos_.get_attributes(src, &attr) == 0 && (attr & dos_attr::kDirectory))) {
    pattern = folder_pattern(src);
  }
  const std::string prefix = dos_prefix(pattern);
  int rc = 0;
  const std::vector<std::string> sources = dos_.find_names(pattern, 0, &rc);
  if (rc == dos_error::kNoMoreFiles || rc == dos_error::kFileNotFound) {
    out.line("File not found - " + dos_upper(src));
    copied(0);
    return 1;
  }
  if (rc != 0) {
    out.line(error_text(rc, drive_of(pattern), false));
    copied(0);
    return 1;
  }
  const bool several = sources.size() > 1 || has_wildcards(src);

  // Where each source goes.
  enum class To { kFolder, kTemplate, kFile, kDevice } to;
  std::string dst_prefix = dos_prefix(dst);
  if (dst.empty()) {
    to = To::kFolder;
  } else if (!device_name(dst).empty()) {
    to = To::kDevice;
  } else if (names_folder_by_form(dst) ||
             (!has_wildcards(dst) && dos_.get_attributes(dst, &attr) == 0 &&
              (attr & dos_attr::kDirectory))) {
    to = To::kFolder;
  } else if (has_wildcards(dst)) {
    to = To::kTemplate;
  } else {
    to = To::kFile;
  }
  auto target_of = [&](const std::string& name) -> std::string {
    switch (to) {
      case To::kFolder:
        if (dst.empty()) return name;
        return dst + (names_folder_by_form(dst) ? "" : "\\") + name;
      case To::kTemplate: return dst_prefix + apply_name_template(dos_leaf(dst), name);
      default: return dst;
    }
  };
  // Several sources into one file: DOS joins them.
  const bool join = to == To::kFile && sources.size() > 1;

  int count = 0;
  bool first_into_target = true;
  for (const auto& name : sources) {
    std::string from = prefix + name;
    std::string into = target_of(name);
    std::string from_true, into_true;
    if (to != To::kDevice && dos_.truename(from, &from_true) == 0 &&
        dos_.truename(into, &into_true) == 0 && from_true == into_true) {
      if (join) {
        out.line("Content of destination lost before copy");
        continue;
      }
      out.line("File cannot be copied onto itself");
      copied(count);
      return 1;
    }
    if (several) out.line(dos_upper(from));

    const bool appending = to == To::kDevice || (join && !first_into_target);
    int in = -1;
    if (int e = dos_.open(from, open_mode::kRead | open_mode::kDenyNone, &in)) {
      out.line(error_text(e, drive_of(from), false));
      copied(count);
      return 1;
    }
    uint16_t date = 0, time = 0;
    dos_.get_stamp(in, &date, &time);
    int o = -1;
    int e = 0;
    if (to == To::kDevice) {
      e = dos_.open(into, open_mode::kWrite, &o);
    } else if (appending) {
      e = dos_.extended_open(into, open_mode::kReadWrite, 0,
                             open_action::kIfExistsOpen | open_action::kIfMissingCreate, &o);
      uint32_t pos = 0;
      if (e == 0) dos_.seek(o, 0, 2, &pos);
    } else {
      e = dos_.create(into, 0, &o);
    }
    if (e) {
      dos_.close(in);
      out.line(error_text(e, drive_of(into), true));
      copied(count);
      return 1;
    }
    std::vector<char> buf(32768);
    int fail = 0;
    bool fail_writing = false;
    for (;;) {
      uint32_t got = 0;
      if (int r = dos_.read(in, buf.data(), static_cast<uint32_t>(buf.size()), &got)) {
        fail = r;
        break;
      }
      if (got == 0) break;
      uint32_t put = 0;
      int w = dos_.write(o, buf.data(), got, &put);
      if (w != 0 || put < got) {
        fail = w != 0 ? w : dos_error::kDiskFull;
        fail_writing = true;
        break;
      }
    }
    dos_.close(in);
    // A copy keeps the source's stamp, as DOS COPY does.
    if (!fail && to != To::kDevice && !appending) dos_.set_stamp(o, date, time);
    dos_.close(o);
    if (fail) {
      // A partial copy is not left behind as if it were the file.
      if (to != To::kDevice) dos_.remove(into);
      out.line(error_text(fail, drive_of(fail_writing ? into : from), fail_writing));
      copied(count);
      return 1;
    }
    first_into_target = false;
    if (!join) ++count;
  }
  if (join && !first_into_target) count = 1;
  copied(count);
  return count > 0 ? 0 : 1;
}

// Streams the file in blocks of up to 32768 bytes until its end, an end-of-file mark or a read
// error; the handle is closed on each of these ways out.
int DosCommandInterpreter::cmd_type(const Command& cmd, Output& out) {
  if (!cmd.switches.empty()) {
    out.line("Invalid switch - /" + cmd.switches[0]);
    return 1;
  }
  if (!parameters_fit(cmd, out, 1, 1)) return 1;
  const std::string& name = cmd.args[0];
  if (has_wildcards(name) || !valid_name(name, false)) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  int h = -1;
  if (int rc = dos_.open(name, open_mode::kRead | open_mode::kDenyNone, &h)) {
    if (rc == dos_error::kFileNotFound) out.line("File not found - " + dos_upper(name));
    else out.line(error_text(rc, drive_of(name), false));
    return 1;
  }
  std::vector<char> buf(32768);
  int result = 0;
  for (;;) {
    uint32_t got = 0;
    if (int rc = dos_.read(h, buf.data(), static_cast<uint32_t>(buf.size()), &got)) {
      out.line(error_text(rc, drive_of(name), false));
      result = 1;
      break;
    }
    if (got == 0) break;
    std::string_view chunk(buf.data(), got);
    // A text file ends at its end-of-file mark.
    size_t eof = chunk.find('\x1a');
    // Without a mark eof is npos and the whole block is written; with one, only what stands before
    // it.
    out.write(chunk.substr(0, eof));
    if (eof != std::string_view::npos) break;
  }
  dos_.close(h);
  return result;
}

int DosCommandInterpreter::cmd_del(const Command& cmd, Output& out) {
  bool prompt_each = false;
  for (const auto& s : cmd.switches) {
    if (s == "P") prompt_each = true;
    else {
      out.line("Invalid switch - /" + s);
      return 1;
    }
  }
  if (!parameters_fit(cmd, out, 1, 1)) return 1;
  const std::string& name_arg = cmd.args[0];
  if (!valid_name(name_arg, true) || !device_name(name_arg).empty()) {
    out.line("Invalid filename or file not found");
    return 1;
  }
  std::string pattern = name_arg;
  uint8_t attr = 0;
  if (names_folder_by_form(name_arg) ||
      (!has_wildcards(name_arg) && dos_.get_attributes(name_arg, &attr) == 0 &&
       (attr & dos_attr::kDirectory))) {
    pattern = folder_pattern(name_arg);
  }
  auto ask = [&](const std::string& question) {
    out.write(question);
    bool yes = hooks_.ask_yes_no ? hooks_.ask_yes_no() : false;
    out.line(yes ? "Y" : "N");
    return yes;
  };
  auto fcb = fcb_form(dos_leaf(pattern));
  if (!prompt_each && std::all_of(fcb.begin(), fcb.end(), [](char c) { return c == '?'; })) {
    if (!ask("All files in directory will be deleted!\r\nAre you sure (Y/N)?")) return 0;
  }
  const std::string prefix = dos_prefix(pattern);
  int rc = 0;
  const std::vector<std::string> names = dos_.find_names(pattern, 0, &rc);
  if (rc == dos_error::kNoMoreFiles || rc == dos_error::kFileNotFound) {
    out.line("File not found");
    return 1;
  }
  if (rc != 0) {
    out.line(error_text(rc, drive_of(pattern), false));
    return 1;
  }
  int result = 0;
  for (const auto& name : names) {
    std::string full = prefix + name;
    if (prompt_each && !ask(dos_upper(full) + ",    Delete (Y/N)?")) continue;
    if (int e = dos_.remove(full)) {
      out.line(e == dos_error::kAccessDenied ? "Access denied - " + dos_upper(full)
                                             : error_text(e, drive_of(full), true));
      result = 1;
    }
  }
  return result;
}

int DosCommandInterpreter::cmd_ren(const Command& cmd, Output& out) {
  if (!cmd.switches.empty()) {
    out.line("Invalid switch - /" + cmd.switches[0]);
    return 1;
  }
  if (!parameters_fit(cmd, out, 2, 2)) return 1;
  const std::string& from = cmd.args[0];
  const std::string& to = cmd.args[1];
  // The new name is only a name: it stays in the old name's folder.
  if (to.find_first_of(":\\/") != std::string::npos) {
    out.line("Invalid parameter");
    return 1;
  }
  if (!valid_name(from, true) || !valid_name(to, true) || !device_name(from).empty() ||
      !device_name(to).empty()) {
    out.line("Duplicate file name or file not found");
    return 1;
  }
  const std::string prefix = dos_prefix(from);
  int rc = 0;
  const std::vector<std::string> names = dos_.find_names(from, 0, &rc);
  if (rc != 0 && rc != dos_error::kNoMoreFiles && rc != dos_error::kFileNotFound &&
      rc != dos_error::kPathNotFound) {
    out.line(error_text(rc, drive_of(from), false));
    return 1;
  }
  if (rc != 0) {
    out.line("Duplicate file name or file not found");
    return 1;
  }
  int result = 0;
  for (const auto& name : names) {
    std::string new_name = apply_name_template(to, name);
    int e = dos_.rename(prefix + name, prefix + new_name);
    if (e) {
      out.line(e == dos_error::kAccessDenied || e == dos_error::kFileExists ||
                       e == dos_error::kFileNotFound
                   ? "Duplicate file name or file not found"
                   : error_text(e, drive_of(from), true));
      result = 1;
    }
  }
  return result;
}

}  // namespace virn
