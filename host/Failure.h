// How the host gives up: one line for the user and the exit status that goes with it.
#pragma once

#include <string>
#include <vector>

#include "Platform.h"

namespace host {

// Exit statuses: 2 for a command line the host cannot act on (unknown option or locale),
// 1 for a set-up that stops it (missing module, damaged registry, failed activation).
enum ExitStatus { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

struct Failure {
  std::string message;
  int status = kExitFailure;
};

// A line for standard error that stops nothing: the host goes on, as the line says.
void Warn(const std::string& message);
// The warnings given since the last call, oldest first.
std::vector<std::string> TakeWarnings();

// A registry file that cannot be read, in the words a user needs: which file, and why
// (damaged, or the system's reason).
Failure RegistryReadFailure(const std::string& file, LONG status);

// "0x80070002: The system cannot find the file specified." style text for an HRESULT,
// with the platform's message when it has one.
std::string DescribeResult(HRESULT result);

}  // namespace host
