// What the plain benchmark programs share: a program timed in a child of its
// own, with its peak memory, and the median of a few such runs.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace virn::bench {

struct ChildRun {
  double seconds = 0;
  long peak_kb = 0;
  int status = -1;
};

// Runs argv[0] with the arguments, standard output into the file `out`,
// standard error into /dev/null; with `env` as its whole environment, or
// ours without it.
inline ChildRun run_child(const std::vector<std::string>& argv, const std::vector<std::string>* env = nullptr,
                          const std::string& out = "/dev/null") {
  std::fflush(stdout);  // nothing of ours may be left in the buffer the child reopens
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (std::freopen(out.c_str(), "w", stdout) == nullptr || std::freopen("/dev/null", "w", stderr) == nullptr)
      _exit(127);
    if (env) {
      std::vector<char*> envp;
      for (const std::string& e : *env) envp.push_back(const_cast<char*>(e.c_str()));
      envp.push_back(nullptr);
      execve(args[0], args.data(), envp.data());
    } else {
      execv(args[0], args.data());
    }
    _exit(127);
  }
  ChildRun r;
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.peak_kb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The median of `runs` runs after a warm-up; a run that ends with another
// status than `want` ends the benchmark (status 1), naming `who`.
inline ChildRun median_run(const std::vector<std::string>& argv, const std::vector<std::string>* env, int runs,
                           int want, const std::string& who) {
  std::vector<ChildRun> all;
  run_child(argv, env);  // warm-up
  for (int i = 0; i < runs; ++i) {
    all.push_back(run_child(argv, env));
    if (all.back().status != want) {
      std::cerr << who << ": FAILED: " << argv[0] << " ended with " << all.back().status << "\n";
      std::exit(1);
    }
  }
  std::sort(all.begin(), all.end(), [](const ChildRun& a, const ChildRun& b) { return a.seconds < b.seconds; });
  return all[all.size() / 2];
}

}  // namespace virn::bench
