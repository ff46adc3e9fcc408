/*
 * Builds and tears down the world a benchmark runs in, wiring display, drives, printer, DOS and
 * numbered-file services into one runtime that points at them. Files written and read by host name
 * live in the data folder, and printed output is read back from the spool folder. The destructor
 * closes numbered files and detaches them before the members go.
 */
#include "bench_world.h"

#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "screen/screen.h"
#include "virn/platform/exit.h"

namespace virn::bench {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& stem) {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    fs::path p = base / (stem + "-" + std::to_string(rd()));
    // False means the name is already taken, so another number is tried; other failures throw.
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

uint16_t NoKeys::wait_key() {
  throw ProgramExit(exit_status::kScriptUsedUp, "a benchmark waited for a key");
}

BenchWorld::BenchWorld() {
  display.set_presenter(&presenter);
  drives.mount_fixed('C', data.path().string());
  drives.set_current('C');
  printers = std::make_unique<HostPrinters>(
      std::map<std::string, DeviceTarget>{{"LPT1", DeviceTarget{(spool.path() / "LPT1.PRN").string(), {}}}});
  // The lambda keeps this pointer, which holds because a BenchWorld can't be copied or moved.
  const Clock* c = &clock;
  dos = std::make_unique<Dos>(drives, printers.get(), [c] { return c->now(); });
  files = std::make_unique<NumberedFiles>(*dos);
  rt.dos = dos.get();
  rt.drives = &drives;
  rt.files = files.get();
  rt.printers = printers.get();
  rt.platform = &platform;
  // The colour adapter's message attributes, as start-up sets them.
  SCHEME(rt, 0);
}

BenchWorld::~BenchWorld() {
  // Members are destroyed after this body, so the files still have their DOS and drives while they
  // close.
  files->close_all();
  rt.files = nullptr;
}

void BenchWorld::write(const std::string& name, const std::string& bytes) const {
  std::ofstream out(data.path() / name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + name);
  out << bytes;
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

namespace {
std::string whole_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that can't be opened reads as empty, as LPT1's does after clear_printer.
  if (!in) return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

std::string BenchWorld::read(const std::string& name) const { return whole_file(data.path() / name); }

std::string BenchWorld::printed() const { return whole_file(spool.path() / "LPT1.PRN"); }

void BenchWorld::clear_printer() const {
  std::error_code ec;
  fs::remove(spool.path() / "LPT1.PRN", ec);
}

}  // namespace virn::bench
