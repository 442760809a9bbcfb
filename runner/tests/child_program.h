#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace orvane::runner::tests {

// The program, started with a chosen environment and killed if a test leaves it running.
class Program {
 public:
  // `unset` names variables left out; `set` holds "NAME=value" entries added or replaced.
  explicit Program(const std::vector<std::string>& unset = {}, std::string path = std::getenv("ORVANE_PROGRAM"),
                   const std::vector<std::string>& set = {}) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string text(*entry);
      bool keep = true;
      for (const auto& name : unset) keep = keep && text.rfind(name + "=", 0) != 0;
      for (const auto& added : set) keep = keep && text.rfind(added.substr(0, added.find('=') + 1), 0) != 0;
      if (keep) environment.push_back(text);
    }
    environment.insert(environment.end(), set.begin(), set.end());
    std::vector<char*> envp;
    for (auto& text : environment) envp.push_back(text.data());
    envp.push_back(nullptr);
    char* argv[] = {path.data(), nullptr};
    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~Program() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  bool started() const { return pid_ > 0; }
  bool Signal(int number) const { return pid_ > 0 && !exited_ && kill(pid_, number) == 0; }

  // The exit code (128 + the signal's number for a program killed by one), or nullopt when it is
  // still running after `limit` (a limit of zero looks once).
  std::optional<int> WaitForExit(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

}  // namespace orvane::runner::tests
