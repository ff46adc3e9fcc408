// In-memory printer devices and the recording command interpreter.
#include "virn/platform/recording.h"

namespace virn {

class MemoryPrinterStream : public PrinterStream {
 public:
  MemoryPrinterStream(MemoryPrinters* owner, std::string device)
      : owner_(owner), device_(std::move(device)) {}
  ~MemoryPrinterStream() override { close(); }

  bool write(std::string_view bytes) override {
    if (closed_ || failed_) return false;
    // Looked up on each write, so set_failing and clear_failure also reach streams already open.
    auto& d = owner_->devices_[device_];
    if (d.failing) {
      // The limit counts bytes of this stream, not of the device. With accepted 10 and written_ 8,
      // a 5-byte write stores 2 bytes, then fails. A limit set below written_ gives 0 instead of
      // wrapping round.
      size_t room = d.accepted > written_ ? d.accepted - written_ : 0;
      if (bytes.size() > room) {
        d.bytes.append(bytes.substr(0, room));
        written_ += room;
        // Sticky: clear_failure does not reset it, so the device must be opened again to print.
        failed_ = true;
        return false;
      }
    }
    d.bytes.append(bytes);
    written_ += bytes.size();
    return true;
  }

  // Counts one close per stream, though the destructor calls it again. A failed write still shows
  // in the result of every later call.
  bool close() override {
    if (!closed_) {
      closed_ = true;
      owner_->devices_[device_].closes++;
    }
    return !failed_;
  }

 private:
  // Not owned; it must outlive the stream, whose destructor may still update devices_.
  MemoryPrinters* owner_;
  std::string device_;
  size_t written_ = 0;
  bool closed_ = false;
  bool failed_ = false;
};

std::unique_ptr<PrinterStream> MemoryPrinters::open(const std::string& device, int* runtime_error) {
  *runtime_error = 0;
  std::string name = printer_device_name(device);
  if (name.empty()) {
    *runtime_error = 68;
    return nullptr;
  }
  Device& d = devices_[name];
  if (d.unavailable) {
    *runtime_error = 68;
    return nullptr;
  }
  // Bytes of earlier openings are kept, so output() returns all of them joined.
  d.opens++;
  return std::make_unique<MemoryPrinterStream>(this, name);
}

std::string MemoryPrinters::output(const std::string& device) const {
  // A lookup with find adds no entry; a device never used reads as empty.
  auto it = devices_.find(printer_device_name(device));
  return it == devices_.end() ? std::string() : it->second.bytes;
}

int MemoryPrinters::opens(const std::string& device) const {
  auto it = devices_.find(printer_device_name(device));
  return it == devices_.end() ? 0 : it->second.opens;
}

int MemoryPrinters::closes(const std::string& device) const {
  auto it = devices_.find(printer_device_name(device));
  return it == devices_.end() ? 0 : it->second.closes;
}

void MemoryPrinters::set_unavailable(const std::string& device, bool unavailable) {
  devices_[printer_device_name(device)].unavailable = unavailable;
}

void MemoryPrinters::set_failing(const std::string& device, size_t accepted) {
  Device& d = devices_[printer_device_name(device)];
  d.failing = true;
  d.accepted = accepted;
}

void MemoryPrinters::clear_failure(const std::string& device) {
  Device& d = devices_[printer_device_name(device)];
  d.failing = false;
  d.unavailable = false;
}

int RecordingInterpreter::run(const std::string& dos_command_line) {
  commands.push_back(dos_command_line);
  if (on_run) on_run(dos_command_line);
  // Scripted results are used up in order, one per run; after that default_result answers each
  // command.
  Result r = default_result;
  if (!scripted_.empty()) {
    r = std::move(scripted_.front());
    scripted_.pop_front();
  }
  if (console && !r.output.empty()) console(r.output);
  return r.status;
}

int RecordingInterpreter::run_interactive_shell() {
  shells++;
  return shell_status;
}

int RecordingInterpreter::exec_in_place(const std::vector<std::string>& argv) {
  execs.push_back(argv);
  return exec_status;
}

}  // namespace virn
