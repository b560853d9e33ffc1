// substitutions: shows how dates, times and numbers are written in a locale, asking the
// Substitution automation object as any host application would.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Failure.h"

int main(int argc, char** argv) {
  const host::Result result = host::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const std::string& output = result.output;
  if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() || std::fflush(stdout) != 0) {
    std::perror("substitutions: cannot write the output");
    return host::kExitFailure;
  }
  for (const std::string& error : result.errors) std::fprintf(stderr, "substitutions: %s\n", error.c_str());
  return result.status;
}
