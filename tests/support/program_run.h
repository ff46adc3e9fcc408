// Runs a built program of the suite as a user or cron would: with exactly the
// given environment and arguments, and its exit status.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace virn::test {

struct ProgramRun {
  int status = -1;  // the exit status; -1 when it did not exit
  int pid = 0;      // the process id it ran as (a program started in place keeps it)
  std::string out;  // standard output (run_on_tty: everything the terminal got)
  std::string err;  // standard error
};

// build/bin/NAME: the folder ctest names in VIRN_TEST_BIN, or the one beside
// the tests' folder when a test runs by hand.
std::string program_path(const std::string& name);

// No terminal anywhere: standard input from /dev/null, standard output and
// error into pipes, a session of its own (no controlling terminal); started
// in folder cwd when one is given.
ProgramRun run_piped(const std::string& path, const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& args, const std::filesystem::path& cwd = {});

// As run_piped, with standard output and error into the file `output`, and
// returns at once: the process id (-1 when it could not start), for a test
// that stops the program while it works and then waits for it.
pid_t start_piped(const std::string& path, const std::map<std::string, std::string>& env,
                  const std::vector<std::string>& args, const std::string& output);

// On a pseudo-terminal of its own (80x25) as its controlling terminal and
// its standard input, output and error.
ProgramRun run_on_tty(const std::string& path, const std::map<std::string, std::string>& env,
                      const std::vector<std::string>& args);

}  // namespace virn::test
