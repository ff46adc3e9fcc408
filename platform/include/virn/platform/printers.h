// Printer devices LPT1-LPT4 and COM1-COM4. Each maps to a file (appended) or
// to a command's standard input; the device receives the bytes exactly as
// printed (lines ending in CR LF, as the programs write them).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace virn {

// One open printer device.
class PrinterStream {
 public:
  virtual ~PrinterStream() = default;
  // False when the device fails (device I/O error, runtime error 57).
  virtual bool write(std::string_view bytes) = 0;
  // Flushes and closes; false when the device failed.
  virtual bool close() = 0;
};

class Printers {
 public:
  virtual ~Printers() = default;
  // device is "LPT1".."LPT4" or "COM1".."COM4" (upper case, no colon). On
  // failure returns nullptr and sets *runtime_error: 68 device unavailable,
  // 57 device I/O error.
  virtual std::unique_ptr<PrinterStream> open(const std::string& device, int* runtime_error) = 0;
};

}  // namespace virn
