// substitutions: shows how dates, times and numbers are written in a locale, asking the
// Substitution automation object as any host application would.
#include <cstdio>
#include <string>

#include "Arguments.h"
#include "CommandLine.h"
#include "Failure.h"

int main(int argc, char** argv) {
  const host::Result result = host::RunCommandLine(host::Arguments(argc, argv));
  for (const std::string& warning : result.warnings) host::Write(stderr, "substitutions: " + warning + "\n");
  if (!host::Write(stdout, result.output)) {
    std::perror("substitutions: cannot write the output");
    return host::kExitFailure;
  }
  for (const std::string& error : result.errors) host::Write(stderr, "substitutions: " + error + "\n");
  return result.status;
}
