/*
 * Hands the arguments and the text through byte for byte, with no conversion between encodings.
 */
#include "Arguments.h"

namespace host {

std::vector<std::string> Arguments(int argc, char** argv) { return std::vector<std::string>(argv + 1, argv + argc); }

bool Write(FILE* stream, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && std::fflush(stream) == 0;
}

}  // namespace host
