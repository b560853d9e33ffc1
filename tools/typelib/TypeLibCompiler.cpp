// typelib_compiler <description> <library file> <header>
//
// Reads an interface description and writes the type library and the C++ header that
// declares the same interfaces. The description is a small IDL-like language:
//
//   [uuid(...), version(1.0), helpstring("...")]
//   library NAME {
//     [uuid(...), dual, oleautomation, helpstring("...")]
//     interface IName : IDispatch {
//       [id(1), helpstring("...")] HRESULT Method([in] BSTR text, [out, retval] LONG* result);
//     };
//     [uuid(...), helpstring("...")]
//     coclass Name { [default] interface IName; };
//   };
//
// Types: long, short, double, VARIANT_BOOL, BSTR, VARIANT, IDispatch*, IUnknown*, each with
// at most one further '*'. Comments are // and /* */.
//
// The description may also say where those standard types come from, as other compilers of
// the language need it: `import "oaidl.idl";` before the library (or "ocidl.idl",
// "unknwn.idl", "objidl.idl", "wtypes.idl") and `importlib("stdole2.tlb");` as the library's
// first item. Both name what this compiler knows already and change nothing.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TypeLibFormat.h"

namespace {

std::string g_File;

[[noreturn]] void Fail(int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: error: %s\n", g_File.c_str(), line, message.c_str());
  std::exit(1);
}

struct Token {
  enum Kind { End, Name, Number, String, Punct } kind;
  std::string text;
  int line;
};

class Lexer {
 public:
  explicit Lexer(std::string text) : s_(std::move(text)) {}

  Token Next() {
    SkipSpace();
    Token t{Token::End, "", line_};
    if (i_ >= s_.size()) return t;
    char c = s_[i_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Token::Name;
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) t.text += s_[i_++];
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
      t.kind = Token::Number;
      t.text += s_[i_++];
      while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.')) t.text += s_[i_++];
    } else if (c == '"') {
      t.kind = Token::String;
      ++i_;
      for (;;) {
        if (i_ >= s_.size() || s_[i_] == '\n') Fail(t.line, "unterminated string");
        char d = s_[i_++];
        if (d == '"') break;
        if (d == '\\') {
          if (i_ >= s_.size()) Fail(t.line, "unterminated string");
          d = s_[i_++];
          if (d != '"' && d != '\\') Fail(t.line, "only \\\" and \\\\ are escapes");
        }
        t.text += d;
      }
    } else {
      t.kind = Token::Punct;
      t.text = c;
      ++i_;
    }
    return t;
  }

  // The raw text up to (not including) the next ')' on the same line, trimmed.
  std::string RawUntilParen() {
    std::string raw;
    while (i_ < s_.size() && s_[i_] != ')' && s_[i_] != '\n') raw += s_[i_++];
    size_t a = raw.find_first_not_of(" \t"), b = raw.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : raw.substr(a, b - a + 1);
  }

  int Line() const { return line_; }

 private:
  void SkipSpace() {
    for (;;) {
      while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) {
        if (s_[i_] == '\n') ++line_;
        ++i_;
      }
      if (s_.compare(i_, 2, "//") == 0) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (s_.compare(i_, 2, "/*") == 0) {
        size_t close = s_.find("*/", i_ + 2);
        if (close == std::string::npos) Fail(line_, "unterminated comment");
        for (size_t k = i_; k < close; ++k)
          if (s_[k] == '\n') ++line_;
        i_ = close + 2;
      } else {
        return;
      }
    }
  }

  std::string s_;
  size_t i_ = 0;
  int line_ = 1;
};

struct Attribute {
  std::string name, argument;
  int line;
};

bool ParseGuid(const std::string& text, GUID* g) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  auto hex = [&](size_t at, size_t n, uint64_t* v) {
    *v = 0;
    for (size_t k = at; k < at + n; ++k) {
      if (!std::isxdigit(static_cast<unsigned char>(text[k]))) return false;
      *v = *v * 16 + static_cast<uint64_t>(std::stoi(std::string(1, text[k]), nullptr, 16));
    }
    return true;
  };
  uint64_t v;
  if (!hex(0, 8, &v)) return false;
  g->Data1 = static_cast<uint32_t>(v);
  if (!hex(9, 4, &v)) return false;
  g->Data2 = static_cast<uint16_t>(v);
  if (!hex(14, 4, &v)) return false;
  g->Data3 = static_cast<uint16_t>(v);
  for (int k = 0; k < 8; ++k) {
    size_t at = k < 2 ? 19 + 2 * k : 24 + 2 * (k - 2);
    if (!hex(at, 2, &v)) return false;
    g->Data4[k] = static_cast<uint8_t>(v);
  }
  return true;
}

class Parser {
 public:
  explicit Parser(std::string text) : lex_(std::move(text)) { Advance(); }

  typelib::Library Parse() {
    typelib::Library lib;
    lib.major = 1;
    while (Is("import")) Import();
    auto attrs = Attributes();
    bool haveGuid = false;
    for (const Attribute& a : attrs) {
      if (a.name == "uuid")
        haveGuid = Guid(a, &lib.guid);
      else if (a.name == "version")
        Version(a, &lib.major, &lib.minor);
      else if (a.name == "helpstring")
        lib.help = a.argument;
      else if (a.name == "lcid")
        lib.lcid = static_cast<uint32_t>(Integer(a));
      else if (a.name == "hidden")
        lib.flags |= LIBFLAG_FHIDDEN;
      else
        Fail(a.line, "unknown library attribute " + a.name);
    }
    Expect("library");
    if (!haveGuid) Fail(tok_.line, "the library needs a uuid");
    lib.name = Declared();
    Expect("{");
    if (Is("importlib")) ImportLib();
    while (!Is("}")) Item(&lib);
    Expect("}");
    if (Is(";")) Advance();
    if (tok_.kind != Token::End) Fail(tok_.line, "text after the library");
    std::string problem = typelib::CheckLibrary(lib);
    if (!problem.empty()) Fail(lex_.Line(), problem);
    return lib;
  }

 private:
  // The standard descriptions declare the base interfaces and types, which are built in here.
  void Import() {
    static const char* const kStandard[] = {"oaidl.idl", "ocidl.idl", "unknwn.idl", "objidl.idl", "wtypes.idl"};
    int line = tok_.line;
    Advance();
    for (;;) {
      if (tok_.kind != Token::String) Fail(tok_.line, "expected a file name after import");
      bool known = false;
      for (const char* name : kStandard) known = known || tok_.text == name;
      if (!known) Fail(line, "only the standard descriptions can be imported, not " + tok_.text);
      Advance();
      if (!Is(",")) break;
      Advance();
    }
    Expect(";");
  }

  // stdole2.tlb holds IUnknown and IDispatch, which every library here refers to.
  void ImportLib() {
    int line = tok_.line;
    Advance();
    Expect("(");
    if (tok_.kind != Token::String || tok_.text != "stdole2.tlb") Fail(line, "only stdole2.tlb can be imported");
    Advance();
    Expect(")");
    Expect(";");
  }

  void Item(typelib::Library* lib) {
    auto attrs = Attributes();
    int line = tok_.line;
    typelib::TypeEntry t;
    bool haveGuid = false;
    bool isInterface = Is("interface");
    if (!isInterface && !Is("coclass")) Fail(line, "expected interface or coclass, found '" + tok_.text + "'");
    Advance();
    t.kind = isInterface ? TKIND_INTERFACE : TKIND_COCLASS;
    if (!isInterface) t.flags |= TYPEFLAG_FCANCREATE;
    for (const Attribute& a : attrs) {
      if (a.name == "uuid")
        haveGuid = Guid(a, &t.guid);
      else if (a.name == "version")
        Version(a, &t.major, &t.minor);
      else if (a.name == "helpstring")
        t.help = a.argument;
      else if (a.name == "hidden")
        t.flags |= TYPEFLAG_FHIDDEN;
      else if (isInterface && a.name == "dual")
        t.flags |= TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION;
      else if (isInterface && a.name == "oleautomation")
        t.flags |= TYPEFLAG_FOLEAUTOMATION;
      else if (isInterface && a.name == "nonextensible")
        t.flags |= TYPEFLAG_FNONEXTENSIBLE;
      else if (isInterface && (a.name == "object" || a.name == "pointer_default"))
        ;  // always true here
      else if (!isInterface && a.name == "noncreatable")
        t.flags &= ~TYPEFLAG_FCANCREATE;
      else
        Fail(a.line, "unknown attribute " + a.name);
    }
    t.name = Declared();
    if (!haveGuid) Fail(line, t.name + " needs a uuid");
    for (const auto& other : lib->types)
      if (other.name == t.name) Fail(line, t.name + " is declared twice");
    if (isInterface) {
      Expect(":");
      t.base = Identifier();
      int slots = typelib::kUnknownSlots;
      if (t.base == "IDispatch") {
        t.flags |= TYPEFLAG_FDISPATCHABLE;
        slots = typelib::kDispatchSlots;
      } else if (t.base != "IUnknown") {
        int b = typelib::FindInterface(*lib, t.base, lib->types.size());
        if (b < 0) Fail(line, "base interface " + t.base + " is not declared before " + t.name);
        t.flags |= lib->types[b].flags & TYPEFLAG_FDISPATCHABLE;
        slots = slots_[t.base];
      }
      Expect("{");
      while (!Is("}")) Method(&t, slots);
      slots_[t.name] = slots + static_cast<int>(t.functions.size());
    } else {
      Expect("{");
      while (!Is("}")) {
        auto implAttrs = Attributes();
        typelib::Impl m;
        for (const Attribute& a : implAttrs) {
          if (a.name == "default")
            m.flags |= IMPLTYPEFLAG_FDEFAULT;
          else if (a.name == "source")
            m.flags |= IMPLTYPEFLAG_FSOURCE;
          else
            Fail(a.line, "unknown attribute " + a.name);
        }
        Expect("interface");
        m.name = Identifier();
        Expect(";");
        t.impls.push_back(m);
      }
    }
    Expect("}");
    if (Is(";")) Advance();
    lib->types.push_back(std::move(t));
  }

  void Method(typelib::TypeEntry* t, int firstSlot) {
    auto attrs = Attributes();
    int line = tok_.line;
    typelib::Function f;
    bool haveId = false;
    for (const Attribute& a : attrs) {
      if (a.name == "id") {
        f.memid = static_cast<int32_t>(Integer(a));
        haveId = true;
      } else if (a.name == "helpstring") {
        f.help = a.argument;
      } else {
        Fail(a.line, "unknown method attribute " + a.name);
      }
    }
    f.result = TypeName();
    f.name = Declared();
    if (!haveId) f.memid = 0x60020000 + firstSlot + static_cast<int32_t>(t->functions.size());
    Expect("(");
    if (Is("void")) {
      Advance();
    } else {
      while (!Is(")")) {
        typelib::Param p;
        for (const Attribute& a : Attributes()) {
          if (a.name == "in")
            p.flags |= PARAMFLAG_FIN;
          else if (a.name == "out")
            p.flags |= PARAMFLAG_FOUT;
          else if (a.name == "retval")
            p.flags |= PARAMFLAG_FRETVAL;
          else if (a.name == "optional")
            p.flags |= PARAMFLAG_FOPT;
          else
            Fail(a.line, "unknown parameter attribute " + a.name);
        }
        p.type = TypeName();
        p.name = Declared();
        for (const auto& q : f.params)
          if (q.name == p.name) Fail(line, "parameter " + p.name + " is declared twice");
        f.params.push_back(p);
        if (!Is(")")) Expect(",");
      }
    }
    Expect(")");
    Expect(";");
    for (const auto& g : t->functions)
      if (g.name == f.name) Fail(line, f.name + " is declared twice");
    std::string problem = typelib::CheckFunction(f);
    if (!problem.empty()) Fail(line, f.name + ": " + problem);
    t->functions.push_back(std::move(f));
  }

  typelib::Type TypeName() {
    int line = tok_.line;
    std::string name = Identifier();
    typelib::Type t;
    static const std::map<std::string, uint16_t> names = {
        {"HRESULT", VT_HRESULT},   {"long", VT_I4},   {"short", VT_I2},        {"double", VT_R8},
        {"VARIANT_BOOL", VT_BOOL}, {"BSTR", VT_BSTR}, {"VARIANT", VT_VARIANT}, {"IDispatch", VT_DISPATCH},
        {"IUnknown", VT_UNKNOWN}};
    auto it = names.find(name);
    if (it == names.end()) Fail(line, "unknown type " + name);
    t.vt = it->second;
    int stars = 0;
    while (Is("*")) {
      Advance();
      ++stars;
    }
    if (t.vt == VT_DISPATCH || t.vt == VT_UNKNOWN) {
      if (stars == 0) Fail(line, name + " is used through a pointer");
      --stars;
    }
    if (stars > 1) Fail(line, "at most one pointer level");
    t.pointers = static_cast<uint8_t>(stars);
    return t;
  }

  std::vector<Attribute> Attributes() {
    std::vector<Attribute> out;
    if (!Is("[")) return out;
    Advance();
    for (;;) {
      Attribute a{Identifier(), "", tok_.line};
      if (tok_.kind == Token::Punct && tok_.text == "(") {
        if (a.name == "uuid") {
          a.argument = lex_.RawUntilParen();
          Advance();
        } else {
          Advance();
          if (tok_.kind == Token::End || tok_.kind == Token::Punct) Fail(tok_.line, "expected a value for " + a.name);
          a.argument = tok_.text;
          Advance();
        }
        Expect(")");
      }
      for (const auto& b : out)
        if (b.name == a.name) Fail(a.line, "attribute " + a.name + " given twice");
      out.push_back(a);
      if (Is("]")) break;
      Expect(",");
    }
    Advance();
    return out;
  }

  bool Guid(const Attribute& a, GUID* g) {
    if (!ParseGuid(a.argument, g)) Fail(a.line, "malformed uuid '" + a.argument + "'");
    return true;
  }

  void Version(const Attribute& a, uint16_t* major, uint16_t* minor) {
    unsigned long ma, mi;
    char tail;
    if (std::sscanf(a.argument.c_str(), "%lu.%lu%c", &ma, &mi, &tail) != 2 || ma > 0xFFFF || mi > 0xFFFF)
      Fail(a.line, "malformed version '" + a.argument + "'");
    *major = static_cast<uint16_t>(ma);
    *minor = static_cast<uint16_t>(mi);
  }

  long long Integer(const Attribute& a) {
    char* end = nullptr;
    long long v = std::strtoll(a.argument.c_str(), &end, 0);
    if (a.argument.empty() || *end || v < INT32_MIN || v > UINT32_MAX) Fail(a.line, "malformed number for " + a.name);
    return v;
  }

  // A name that becomes a C++ name in the header.
  std::string Declared() {
    static const char* const kReserved[] = {
        "alignas",  "alignof", "and",      "asm",       "auto",     "bool",     "break",     "case",      "catch",
        "char",     "class",   "const",    "constexpr", "continue", "decltype", "default",   "delete",    "do",
        "double",   "else",    "enum",     "explicit",  "export",   "extern",   "false",     "float",     "for",
        "friend",   "goto",    "if",       "inline",    "int",      "long",     "mutable",   "namespace", "new",
        "noexcept", "not",     "nullptr",  "operator",  "or",       "private",  "protected", "public",    "register",
        "return",   "short",   "signed",   "sizeof",    "static",   "struct",   "switch",    "template",  "this",
        "throw",    "true",    "try",      "typedef",   "typeid",   "typename", "union",     "unsigned",  "using",
        "virtual",  "void",    "volatile", "while",     "xor"};
    int line = tok_.line;
    std::string name = Identifier();
    for (const char* word : kReserved)
      if (name == word) Fail(line, "'" + name + "' is a C++ keyword and cannot name anything here");
    return name;
  }

  std::string Identifier() {
    if (tok_.kind != Token::Name) Fail(tok_.line, "expected a name, found '" + tok_.text + "'");
    std::string s = tok_.text;
    Advance();
    return s;
  }

  bool Is(const char* text) const {
    return (tok_.kind == Token::Punct || tok_.kind == Token::Name) && tok_.text == text;
  }

  void Expect(const char* text) {
    if (!Is(text)) Fail(tok_.line, std::string("expected '") + text + "', found '" + tok_.text + "'");
    Advance();
  }

  void Advance() { tok_ = lex_.Next(); }

  Lexer lex_;
  Token tok_{};
  std::map<std::string, int> slots_;
};

std::string GuidInitializer(const GUID& g) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer,
                "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}", g.Data1,
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return buffer;
}

std::string CppType(const typelib::Type& t) {
  std::string base;
  switch (t.vt) {
    case VT_I4: base = "LONG"; break;
    case VT_I2: base = "SHORT"; break;
    case VT_R8: base = "DOUBLE"; break;
    case VT_BOOL: base = "VARIANT_BOOL"; break;
    case VT_BSTR: base = "BSTR"; break;
    case VT_VARIANT: base = "VARIANT"; break;
    case VT_DISPATCH: base = "IDispatch*"; break;
    case VT_UNKNOWN: base = "IUnknown*"; break;
    case VT_HRESULT: base = "HRESULT"; break;
  }
  return base + std::string(t.pointers, '*');
}

std::string Header(const typelib::Library& lib, const std::string& source) {
  std::ostringstream h;
  h << "// Generated by typelib_compiler from " << source << ". Do not edit.\n";
  h << "#pragma once\n\n#include \"Platform.h\"\n\n";
  h << "static const GUID LIBID_" << lib.name << " = " << GuidInitializer(lib.guid) << ";\n";
  for (const auto& t : lib.types)
    h << "static const GUID " << (t.kind == TKIND_COCLASS ? "CLSID_" : "IID_") << t.name << " = "
      << GuidInitializer(t.guid) << ";\n";
  h << "\n#ifdef __cplusplus\n";
  for (const auto& t : lib.types) {
    if (t.kind == TKIND_COCLASS) continue;
    if (!t.help.empty()) h << "// " << t.help << "\n";
    h << "struct " << t.name << " : public " << t.base << " {\n";
    for (const auto& f : t.functions) {
      h << "  virtual " << CppType(f.result) << " STDMETHODCALLTYPE " << f.name << "(";
      for (size_t i = 0; i < f.params.size(); ++i)
        h << (i ? ", " : "") << CppType(f.params[i].type) << " " << f.params[i].name;
      h << ") = 0;\n";
    }
    h << "};\n\n";
  }
  h << "#endif\n";
  return h.str();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: typelib_compiler <description> <library file> <header>\n");
    return 2;
  }
  g_File = argv[1];
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "typelib_compiler: cannot read %s\n", argv[1]);
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  typelib::Library lib = Parser(text.str()).Parse();
  std::vector<uint8_t> bytes = typelib::Serialize(lib);
  std::string header = Header(lib, std::string(argv[1]).substr(std::string(argv[1]).find_last_of('/') + 1));
  if (!WriteFile(argv[2], bytes.data(), bytes.size()) || !WriteFile(argv[3], header.data(), header.size())) {
    std::fprintf(stderr, "typelib_compiler: cannot write the outputs\n");
    return 1;
  }
  return 0;
}
