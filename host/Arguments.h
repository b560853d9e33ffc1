// What the system hands the program and takes from it, written once for each system
// (Arguments_posix.cpp, Arguments_win.cpp): the command line as UTF-8 words, and the UTF-8
// text the program writes to its standard streams.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace host {

// The arguments after the program's name.
std::vector<std::string> Arguments(int argc, char** argv);
// Writes the whole text and flushes; false when it could not.
bool Write(FILE* stream, const std::string& text);

}  // namespace host
