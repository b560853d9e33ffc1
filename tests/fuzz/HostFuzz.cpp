// The host's command line: any arguments (one a line of the input) are answered without a
// crash, with the exit status the host documents; a command line it cannot act on prints
// nothing, and whatever --json prints is one JSON document, failed items included.
#include <string>
#include <vector>

#include "Activation.h"
#include "CommandLine.h"
#include "FuzzSupport.h"
#include "host/Json.h"

namespace {

bool Has(const std::vector<std::string>& arguments, const std::string& what) {
  for (const std::string& a : arguments)
    if (a == what) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string registry = fuzz::TemporaryFolder("host") + "/registry";
  setenv("PLATFORM_REGISTRY", registry.c_str(), 1);
  // Never this machine's registrations, which a registration as root would write.
  setenv("PLATFORM_MACHINE_REGISTRY", (registry + "-of-the-machine").c_str(), 1);
  // One reference of the target's own keeps the module loaded from run to run: the fuzzer
  // counts coverage in it and cannot follow it being unloaded.
  for (const std::string& candidate : host::ModuleCandidates()) {
    std::u16string path(candidate.begin(), candidate.end());
    if (LoadLibraryW(reinterpret_cast<const WCHAR*>(path.c_str()))) {
      // A plain command works, so that the runs reach the component and not only an error.
      const host::Result result = host::RunCommandLine({"en-US", "--json"});
      FUZZ_CHECK(result.status == 0);
      json::Value document;
      std::string error;
      FUZZ_CHECK(json::Parse(result.output, &document, &error));
      return 0;
    }
  }
  FUZZ_CHECK(!"the module is missing");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> arguments(1);
  for (size_t i = 0; i < size && arguments.size() <= 6; ++i) {
    if (data[i] == '\n')
      arguments.emplace_back();
    else if (data[i] != '\0')
      arguments.back() += static_cast<char>(data[i]);
  }
  if (arguments.size() == 1 && arguments[0].empty()) arguments.clear();
  const host::Result result = host::RunCommandLine(arguments);
  FUZZ_CHECK(result.status == 0 || result.status == 1 || result.status == 2);
  FUZZ_CHECK((result.status == 0) == result.errors.empty());
  if (result.status == 2) FUZZ_CHECK(result.output.empty());
  for (const std::string& error : result.errors) FUZZ_CHECK(!error.empty() && error.find('\n') == std::string::npos);
  if (Has(arguments, "--json") && !result.output.empty() && !Has(arguments, "--help") && !Has(arguments, "-h") &&
      !Has(arguments, "--version") && !Has(arguments, "register") && !Has(arguments, "unregister")) {
    json::Value document;
    std::string error;
    FUZZ_NOTE("%s", result.output.substr(0, 400).c_str());
    FUZZ_CHECK(json::Parse(result.output, &document, &error));
    FUZZ_CHECK(document.kind == json::Value::Object || document.kind == json::Value::Array);
  }
  return 0;
}
