// Printer devices LPT1-LPT4 and COM1-COM4. Each maps to a file (appended) or
// to a command's standard input; the device receives the bytes exactly as
// printed (lines ending in CR LF, as the programs write them).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "virn/platform/clock.h"
#include "virn/platform/settings.h"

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

// The host's devices, as the settings map them (PlatformSettings::devices).
// A file is opened for appending when the device opens (its folder is made
// when missing); a command is started then, from its argument vector, with
// the bytes going to its standard input and its own output discarded. A
// device without a mapping, a file that cannot be opened and a command that
// cannot start are unavailable (68); a failed write or a command that ends
// with a non-zero status is a device I/O error (57).
//
// A printout folder ("pdf:DIR") gets one file for each print job (an opening
// of the device until its close), made by the printout maker from the job's
// bytes when the job closes: DIR/DEVICE-YYYYMMDD-HHMMSS.pdf at the time of
// the close, "-2", "-3" ... added when that name is taken. The file appears
// whole or not at all; a job without bytes makes none. A long job is kept
// in a nameless file of the folder until its close, so memory stays small
// whatever its length. Without a maker, or
// when the maker or the file fails, the close is a device I/O error (57).
class HostPrinters : public Printers {
 public:
  // now: the time that names the printout files (the platform clock).
  explicit HostPrinters(std::map<std::string, DeviceTarget> targets,
                        std::function<DateTime()> now = {});
  // Also takes "LPT1:", lower case, and PRN (LPT1) and AUX (COM1).
  std::unique_ptr<PrinterStream> open(const std::string& device, int* runtime_error) override;

  // Turns a job's printer bytes into the printout file's contents: reads
  // the job a piece at a time (false at its end) and hands the file's bytes
  // on as it makes them (the sink's false: they could not be written);
  // false (with a message) when it cannot.
  using PrintoutReader = std::function<bool(std::string* piece)>;
  using PrintoutSink = std::function<bool(std::string_view bytes)>;
  using PrintoutMaker =
      std::function<bool(const PrintoutReader& job, const PrintoutSink& file, std::string* error)>;
  void set_printout_maker(PrintoutMaker maker) { maker_ = std::move(maker); }

 private:
  std::map<std::string, DeviceTarget> targets_;
  std::function<DateTime()> now_;
  PrintoutMaker maker_;
};

// The printout file name of a job closed at the time: "LPT1-20261223-103000.pdf",
// with "-2", "-3" ... before ".pdf" for the second, third ... try (try 1 has none).
std::string printout_name(const std::string& device, const DateTime& at, int attempt);

// The device a DOS device name stands for: "lpt2:" -> "LPT2", "PRN" -> "LPT1",
// "AUX" -> "COM1"; empty when it names no printer device.
std::string printer_device_name(std::string_view name);

}  // namespace virn
