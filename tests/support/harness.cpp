#include "support/harness.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "core/numtext.h"
#include "virn/platform/cp437.h"

namespace virn::test {

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    auto p = base / ("virn-test-" + std::to_string(rd()));
    if (std::filesystem::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::string& name, const std::string& bytes) const {
  auto p = path_ / name;
  write_file(p, bytes);
  return p;
}

std::string TempDir::read(const std::string& name) const { return read_file(path_ / name); }

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + p.string());
  out << bytes;
}

std::string built_program(const std::string& name) {
  if (const char* bin = std::getenv("VIRN_TEST_BIN")) return std::string(bin) + "/" + name;
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / name).string();
}

ProgramRun run_built_program(const std::string& path, const std::vector<std::string>& args,
                             const std::map<std::string, std::string>& env, const std::filesystem::path& cwd) {
  std::vector<std::string> argv_s{path}, env_s;
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  const auto out_path = std::filesystem::temp_directory_path() / ("virn-run-" + std::to_string(::getpid()) + ".out");
  const auto err_path = std::filesystem::temp_directory_path() / ("virn-run-" + std::to_string(::getpid()) + ".err");
  ProgramRun r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!std::freopen(out_path.c_str(), "w", stdout) || !std::freopen(err_path.c_str(), "w", stderr)) ::_exit(126);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  r.pid = pid;
  int st = 0;
  ::waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::error_code ec;
  if (std::filesystem::exists(out_path)) r.out = read_file(out_path);
  if (std::filesystem::exists(err_path)) r.err = read_file(err_path);
  std::filesystem::remove(out_path, ec);
  std::filesystem::remove(err_path, ec);
  return r;
}

Harness::Harness() = default;

void Harness::type(const std::string& script) { keys.add(parse_key_script(script)); }

std::string Harness::screen() const {
  std::string out;
  for (int r = 1; r <= Display::kRows; ++r) out += cp437_to_utf8(rtrim(display.row_text(r))) + "\n";
  return out;
}

}  // namespace virn::test
