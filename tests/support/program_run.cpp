/*
 * Starts a program in a forked child with exactly the given environment and arguments, and hands
 * back what it wrote and how it ended. The launchers differ in what the child gets as standard
 * streams (pipes, a file or a pseudo-terminal) and share one exec step. The two that return a
 * ProgramRun read to the end of the output before they reap the child; start_piped returns the
 * process id at once and leaves the waiting to its caller.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace virn::test {

namespace {

[[noreturn]] void exec(const std::string& path, const std::map<std::string, std::string>& env,
                       const std::vector<std::string>& args) {
  // Both string lists are complete before pointers into them are taken: a later push_back could
  // move the strings and leave argv or envp dangling.
  std::vector<std::string> argv_s{path};
  argv_s.insert(argv_s.end(), args.begin(), args.end());
  std::vector<std::string> env_s;
  for (const auto& [k, v] : env) env_s.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (auto& a : argv_s) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_s) envp.push_back(e.data());
  envp.push_back(nullptr);
  ::execve(path.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

int wait_for(pid_t pid) {
  int st = 0;
  ::waitpid(pid, &st, 0);
  // A child ended by a signal gives -1; one whose execve failed gives 127.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

}  // namespace

std::string program_path(const std::string& name) {
  if (const char* bin = std::getenv("VIRN_TEST_BIN")) return std::string(bin) + "/" + name;
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "bin" / name).string();
}

ProgramRun run_piped(const std::string& path, const std::map<std::string, std::string>& env,
                     const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  ProgramRun r;
  int out[2], err[2];
  if (::pipe(out) != 0) return r;
  if (::pipe(err) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return r;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::close(out[0]);
    ::close(err[0]);
    ::setsid();
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    exec(path, env, args);
  }
  // The parent gives up its write ends next; while it held one, that pipe would never report end
  // of file and the loop below would not finish.
  r.pid = pid;
  ::close(out[1]);
  ::close(err[1]);
  // Both pipes at once, so a program that fills one never waits on the other.
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* into[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0 && ::poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        // poll ignores a negative descriptor, so a finished pipe keeps its slot while the other is
        // still read.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  r.status = pid > 0 ? wait_for(pid) : -1;
  return r;
}

pid_t start_piped(const std::string& path, const std::map<std::string, std::string>& env,
                  const std::vector<std::string>& args, const std::string& output) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
    ::setsid();
    exec(path, env, args);
  }
  return pid;
}

ProgramRun run_on_tty(const std::string& path, const std::map<std::string, std::string>& env,
                      const std::vector<std::string>& args) {
  ProgramRun r;
  int master = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  // forkpty has already made the terminal the child's standard streams and controlling terminal.
  if (pid == 0) exec(path, env, args);
  if (pid < 0) return r;
  // The read fails (EIO) once the program has gone and the terminal closed.
  char buf[4096];
  ssize_t n;
  while ((n = ::read(master, buf, sizeof buf)) > 0) r.out.append(buf, static_cast<size_t>(n));
  ::close(master);
  r.status = wait_for(pid);
  return r;
}

}  // namespace virn::test
