#include "TempFiles.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

namespace platform_registry {
namespace {

// What /proc says of a process: whether it runs (a zombie has ended) and when it started,
// in clock ticks since boot; 0 when /proc does not say.
struct ProcessState {
  bool running = false;
  unsigned long long start = 0;
};

ProcessState StateOf(pid_t pid) {
  ProcessState state;
  if (kill(pid, 0) != 0 && errno != EPERM) return state;
  state.running = true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name may hold spaces and parentheses; the fields follow the last ')'.
  size_t close = text.rfind(')');
  if (close == std::string::npos) return state;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  for (int n = 3; fields >> field; ++n) {
    if (n == 3 && (field == "Z" || field == "X")) state.running = false;
    if (n == 22) {
      state.start = std::strtoull(field.c_str(), nullptr, 10);
      break;
    }
  }
  return state;
}

bool ParseNumbers(const std::string& text, std::vector<unsigned long long>* numbers) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t dot = text.find('.', pos);
    if (dot == std::string::npos) dot = text.size();
    if (dot == pos || dot - pos > 20) return false;
    for (size_t i = pos; i < dot; ++i)
      if (text[i] < '0' || text[i] > '9') return false;
    numbers->push_back(std::strtoull(text.substr(pos, dot - pos).c_str(), nullptr, 10));
    pos = dot + 1;
  }
  return !text.empty() && text.back() != '.';
}

// Whether the writer a temporary file's name tells of still runs. Names without a start
// time come from writers before it was recorded; a running process with that identifier
// counts as the writer.
bool WriterRuns(const std::vector<unsigned long long>& numbers) {
  if (numbers[0] == 0 || numbers[0] > static_cast<unsigned long long>(INT32_MAX)) return false;
  const pid_t pid = static_cast<pid_t>(numbers[0]);
  if (pid == getpid()) return true;
  const ProcessState state = StateOf(pid);
  if (!state.running) return false;
  if (numbers.size() == 3 && numbers[1] != 0 && state.start != 0) return state.start == numbers[1];
  return true;
}

}  // namespace

std::string TempFileName(const std::string& registry, unsigned count) {
  // Asked again in a child made by fork, which has a start time of its own.
  thread_local pid_t t_Pid = 0;
  thread_local unsigned long long t_Start = 0;
  if (t_Pid != getpid()) {
    t_Start = StateOf(getpid()).start;
    t_Pid = getpid();
  }
  return registry + ".tmp." + std::to_string(t_Pid) + "." + std::to_string(t_Start) + "." + std::to_string(count);
}

void RemoveStaleTempFiles(const std::string& registry) {
  const size_t slash = registry.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : registry.substr(0, slash + 1);
  const std::string prefix = registry.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::vector<unsigned long long> numbers;
    if (!ParseNumbers(name.substr(prefix.size()), &numbers) || numbers.size() < 2 || numbers.size() > 3) continue;
    if (!WriterRuns(numbers)) stale.push_back(name);
  }
  dir.reset();
  for (const std::string& name : stale) unlink((folder + name).c_str());
}

}  // namespace platform_registry
