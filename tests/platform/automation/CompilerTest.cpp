/*
 * Runs the type library compiler as a separate process on small descriptions and checks its exit
 * status and what it writes to standard error. Compile does the running, and Library wraps method
 * declarations in a minimal library so that a test can give just the lines it is about. Accepted
 * input must end with status 0, rejected input with status 1 and a telling fragment of the
 * message. The rejecting tests are tables of input and fragment, so a further case is a further
 * row.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

struct Result {
  // The exit code, or -1 when the command could not be started or did not end by exiting.
  int status;
  std::string errors;
};

// Runs the compiler on a description and collects its exit status and messages.
Result Compile(const std::string& description) {
  // The process id keeps test processes that run side by side apart. Within one process the names
  // repeat, so two calls must not overlap.
  std::string dir = ::testing::TempDir() + "typelib_compiler_" + std::to_string(getpid());
  std::string idl = dir + ".idl", tlb = dir + ".tlb", header = dir + ".h", log = dir + ".log";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the compiler opens it.
  std::ofstream(idl) << description;
  std::string command =
      std::string("'") + TEST_TYPELIB_COMPILER + "' '" + idl + "' '" + tlb + "' '" + header + "' 2>'" + log + "'";
  int status = std::system(command.c_str());
  std::stringstream errors;
  errors << std::ifstream(log).rdbuf();
  // Removing a file that the compiler did not write, as after a rejected description, fails
  // without effect.
  std::remove(idl.c_str());
  std::remove(tlb.c_str());
  std::remove(header.c_str());
  std::remove(log.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, errors.str()};
}

std::string Library(const std::string& body) {
  return "[uuid(11111111-2222-3333-4444-555555555555), version(1.0)]\nlibrary L\n{\n"
         "[uuid(11111111-2222-3333-4444-666666666666), dual]\ninterface I : IDispatch\n{\n" +
         body + "\n};\n};\n";
}

TEST(TypeLibCompiler, AcceptsAWellFormedDescription) {
  Result r = Compile(Library("[id(1)] HRESULT M([in] BSTR a, [out, retval] long* r);"));
  EXPECT_EQ(r.status, 0) << r.errors;
}

// The lines that widl needs to find IDispatch are accepted, and only those.
TEST(TypeLibCompiler, TakesTheStandardImportsAndNoOthers) {
  const std::string importing = "import \"oaidl.idl\";\n" + Library("[id(1)] HRESULT M();");
  const std::string withStdole = [&] {
    std::string text = importing;
    // The first brace opens the library, since neither the import line nor the attributes hold
    // one, so importlib becomes the library's first statement.
    text.insert(text.find("{") + 1, "\n  importlib(\"stdole2.tlb\");");
    return text;
  }();
  // A streamed operand is evaluated only when its check fails, so the second run does not happen
  // on success.
  EXPECT_EQ(Compile(importing).status, 0) << Compile(importing).errors;
  Result r = Compile(withStdole);
  EXPECT_EQ(r.status, 0) << r.errors;

  // The last row writes out its own library because importlib belongs inside the library's braces,
  // where Library places nothing but the interface.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"import \"mine.idl\";\n" + Library(""), "only the standard descriptions"},
      {"import oaidl;\n" + Library(""), "expected a file name"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L { importlib(\"other.tlb\"); };", "only stdole2.tlb"},
  };
  for (const auto& c : cases) {
    Result bad = Compile(c.text);
    // Status 1 tells a reported error from a command the shell could not find, which gives 127.
    EXPECT_EQ(bad.status, 1) << c.text;
    EXPECT_NE(bad.errors.find(c.message), std::string::npos) << c.text << "\n" << bad.errors;
  }
}

TEST(TypeLibCompiler, RejectsWhatInvokeCouldNotCallWithTheLine) {
  // The longest row declares sixteen parameters, a to p. The row that ends in "M(" runs into the
  // closing brace that Library adds.
  const struct {
    std::string body;
    const char* message;
  } cases[] = {
      {"[id(1)] HRESULT M([in] float a);", "unknown type float"},
      {"[id(1)] HRESULT M([in] VARIANT a);", "VARIANT is passed by pointer"},
      {"[id(1)] HRESULT M([out, retval] long* r, [in] long a);", "[retval] must be the last"},
      {"[id(1)] HRESULT M([out] long r);", "must be a pointer"},
      {"[id(1)] HRESULT M([in] long* r);", "[in] pointer must be VARIANT*"},
      {"[id(1)] HRESULT M(long a);", "needs [in] or [out]"},
      {"[id(1)] long M();", "must return HRESULT"},
      {"[id(1)] HRESULT M([in, optional] long a);", "[optional] is for"},
      {"[id(1)] HRESULT M();\n[id(1)] HRESULT N();", "used twice"},
      {"[id(1)] HRESULT M();\n[id(2)] HRESULT M();", "declared twice"},
      {"[id(1), bogus] HRESULT M();", "unknown method attribute bogus"},
      {"[id(1)] HRESULT M([in] long a, [in] long a);", "declared twice"},
      {"[id(1)] HRESULT M([in] long a, [in] long b, [in] long c, [in] long d, [in] long e, [in] long f, [in] long g,"
       " [in] long h, [in] long i, [in] long j, [in] long k, [in] long l, [in] long m, [in] long n, [in] long o,"
       " [in] long p);",
       "too many parameters"},
      {"[id(1)] HRESULT M(", "expected"},
      {"[id(1)] HRESULT M([in] BSTR default);", "'default' is a C++ keyword"},
  };
  for (const auto& c : cases) {
    Result r = Compile(Library(c.body));
    EXPECT_EQ(r.status, 1) << c.body;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.body << "\n" << r.errors;
    // The message must name the description file, followed by a colon; the line number itself is
    // not compared.
    EXPECT_NE(r.errors.find(".idl:"), std::string::npos) << r.errors;
  }
}

TEST(TypeLibCompiler, RejectsBrokenLibraryStructure) {
  // These are whole texts, since the faults lie in the heads that Library would supply in good
  // order. The third row lacks both an interface uuid and a known base, and the uuid is reported;
  // the fourth adds the uuid, so the base is reported.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"library L { };", "needs a uuid"},
      {"[uuid(1234)] library L { };", "malformed uuid"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L { interface I : IMissing { }; };", "needs a uuid"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L {"
       " [uuid(11111111-2222-3333-4444-666666666666)] interface I : IMissing { }; };",
       "not declared before"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L {"
       " [uuid(11111111-2222-3333-4444-666666666666), dual] interface I : IUnknown { }; };",
       "derives from IDispatch"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L {"
       " [uuid(11111111-2222-3333-4444-666666666666)] coclass C { interface J; }; };",
       "unknown interface J"},
      {"[uuid(11111111-2222-3333-4444-555555555555)] library L { /* open", "unterminated comment"},
      {"[uuid(11111111-2222-3333-4444-555555555555), helpstring(\"x)] library L { };", "unterminated string"},
  };
  for (const auto& c : cases) {
    Result r = Compile(c.text);
    EXPECT_EQ(r.status, 1) << c.text;
    EXPECT_NE(r.errors.find(c.message), std::string::npos) << c.text << "\n" << r.errors;
  }
}

}  // namespace
