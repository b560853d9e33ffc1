// The host's command line, apart from the process: parsed, run, and answered as text.
#pragma once

#include <string>
#include <vector>

namespace host {

// What one command line gives: the text for standard output, the lines for standard error
// (without the program's prefix) and the exit status. Bad input is answered here, never
// thrown: a command line the host cannot act on gives status 2 and no output.
struct Result {
  std::string output;
  std::vector<std::string> errors;
  int status;
  // Lines for standard error, ahead of the output, that stop nothing.
  std::vector<std::string> warnings;
};

Result RunCommandLine(const std::vector<std::string>& arguments);

}  // namespace host
