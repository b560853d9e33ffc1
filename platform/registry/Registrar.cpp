// The registrar: a registry script is read into a tree first, so that a malformed script
// is refused before any key is touched, and then applied in one registry transaction.
#include <optional>
#include <string>
#include <vector>

#include "Guard.h"
#include "Platform.h"
#include "registry/RegistryTransaction.h"
#include "WideChars.h"
#ifndef _WIN32
#include "Store.h"
#endif

namespace {

#ifdef _WIN32
// As deep as this platform's own registry goes; Windows' goes deeper, a script need not.
constexpr size_t kMaxDepth = 512;
#else
// The same limit that Parse sets for the keys of a registry file. It also bounds the recursion of
// Parser::Keys, Register and Unregister.
constexpr size_t kMaxDepth = platform_registry::kMaxDepth;
#endif
using support::AsUtf16;
using support::AsWchar;

// A piece of the script with its quotes removed and its replacements filled in. The line is the
// one it starts on, for error reports.
struct Token {
  enum Kind { Word, Quoted, Open, Close, Equals } kind;
  std::u16string text;
  bool plain;  // unquoted and free of replacements: may be a marker or a brace
  UINT line;
};

// One entry of the script's tree. For a Key, type and data are its default value and count only
// with hasValue; for a NamedValue, name is the name of the value and may be empty. Only a Key has
// children.
struct Node {
  enum Kind { Key, NamedValue, Delete } kind = Key;
  bool forceRemove = false;
  bool noRemove = false;
  std::u16string name;
  bool hasValue = false;
  DWORD type = REG_NONE;
  std::vector<BYTE> data;
  std::vector<Node> children;
};

// Thrown by the parser's methods at any depth and caught in Parser::Run, which hands the line on.
struct Failure {
  UINT line;
};

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f' || c == u'\v'; }

// Ignores case for ASCII letters only, so markers and replacement names match the same way in
// every locale.
bool SameText(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

bool IsReplacementChar(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Splits the script at white space and fills in %NAME% while reading. Inserted text is not scanned
// again: a replacement with spaces, quotes or percent signs stays inside its one token.
class Lexer {
 public:
  // Keeps a view and a pointer, so both the text and the map must outlive the lexer. The map may
  // be null; otherwise an entry with a null szKey ends it.
  Lexer(std::u16string_view text, const _ATL_REGMAP_ENTRY* map) : text_(text), map_(map) {}

  // Reads every token; false on the first malformed one, with its line in *line.
  bool Run(std::vector<Token>* tokens, UINT* line) {
    while (true) {
      while (pos_ < text_.size() && IsSpace(text_[pos_])) {
        if (text_[pos_] == u'\n') ++line_;
        ++pos_;
      }
      if (pos_ >= text_.size()) return true;
      Token token{Token::Word, {}, true, line_};
      bool ok;
      if (text_[pos_] == u'\'') {
        token.kind = Token::Quoted;
        token.plain = false;
        ok = Quoted(&token);
      } else {
        ok = Bare(&token);
        // A brace or equals sign counts only as a word of its own. "Name {" gives two tokens, but
        // "Name{" is a single word.
        if (ok && token.plain) {
          if (token.text == u"{") token.kind = Token::Open;
          if (token.text == u"}") token.kind = Token::Close;
          if (token.text == u"=") token.kind = Token::Equals;
        }
      }
      if (!ok) {
        *line = line_;
        return false;
      }
      tokens->push_back(std::move(token));
    }
  }

 private:
  // At a '%': appends the replacement (or a percent sign for %%) to the token.
  bool Replace(Token* token) {
    size_t start = ++pos_;
    if (pos_ < text_.size() && text_[pos_] == u'%') {
      ++pos_;
      token->text += u'%';
      return true;
    }
    while (pos_ < text_.size() && IsReplacementChar(text_[pos_])) ++pos_;
    // Refuses a name that is empty, not closed, or broken off by another character: "%MY KEY%"
    // stops at the space.
    if (pos_ >= text_.size() || text_[pos_] != u'%' || pos_ == start) return false;
    std::u16string_view name = text_.substr(start, pos_ - start);
    ++pos_;
    // The first entry with a matching name wins, and one with null data inserts nothing. A name
    // that is not in the map makes the script malformed instead of leaving the % text in a key
    // name.
    for (const _ATL_REGMAP_ENTRY* entry = map_; entry && entry->szKey; ++entry) {
      if (SameText(name, AsUtf16(entry->szKey))) {
        if (entry->szData) token->text += AsUtf16(entry->szData);
        // Keeps inserted text from acting as syntax: a replacement that yields "Delete" or "{" is
        // just a name.
        token->plain = false;
        return true;
      }
    }
    return false;
  }

  bool Quoted(Token* token) {
    ++pos_;
    while (pos_ < text_.size()) {
      char16_t c = text_[pos_];
      if (c == u'\'') {
        // Two quotes in a row stand for one: 'it''s' reads as it's.
        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
          token->text += u'\'';
          pos_ += 2;
          continue;
        }
        ++pos_;
        return true;
      }
      if (c == u'\n') return false;  // a name never spans lines; this quote was left open
      if (c == u'%') {
        if (!Replace(token)) return false;
        continue;
      }
      token->text += c;
      ++pos_;
    }
    return false;
  }

  bool Bare(Token* token) {
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) {
      char16_t c = text_[pos_];
      if (c == u'\'') return false;  // a quote inside a bare word is a typing error
      if (c == u'%') {
        if (!Replace(token)) return false;
        continue;
      }
      token->text += c;
      ++pos_;
    }
    return true;
  }

  std::u16string_view text_;
  const _ATL_REGMAP_ENTRY* map_;
  size_t pos_ = 0;
  UINT line_ = 1;
};

// A recursive descent over the tokens that builds the tree of nodes and touches no key. It holds a
// reference, so the token list must outlive it.
class Parser {
 public:
  explicit Parser(const std::vector<Token>& tokens) : tokens_(tokens) {}

  // Throws Failure inside; Run answers false with the line of the fault.
  bool Run(std::vector<Node>* roots, UINT* line) {
    try {
      while (pos_ < tokens_.size()) {
        const Token& root = Next();
        // Only the classes root is accepted, in its short or long name. The node list does not
        // record it, because RunScript applies every list to HKEY_CLASSES_ROOT.
        if (root.kind != Token::Word || !root.plain ||
            !(SameText(root.text, u"HKCR") || SameText(root.text, u"HKEY_CLASSES_ROOT")))
          throw Failure{root.line};
        Expect(Token::Open);
        // Reads up to and including the closing brace. Several root blocks in one script add to
        // the same list, in order.
        Keys(roots, 1);
      }
      return true;
    } catch (const Failure& failure) {
      *line = failure.line;
      return false;
    }
  }

 private:
  const Token& Next() {
    // A script that ends too early is reported at the line of its last token.
    if (pos_ >= tokens_.size()) throw Failure{tokens_.empty() ? 1 : tokens_.back().line};
    return tokens_[pos_++];
  }
  bool Peek(Token::Kind kind) const { return pos_ < tokens_.size() && tokens_[pos_].kind == kind; }
  void Expect(Token::Kind kind) {
    const Token& token = Next();
    if (token.kind != kind) throw Failure{token.line};
  }
  // A quoted word is never a marker, so a key can be called Delete or val by quoting its name.
  bool IsMarker(const Token& token, const char16_t* marker) const {
    return token.kind == Token::Word && token.plain && SameText(token.text, marker);
  }
  // Reads a key name, a value name or the data of a value. Braces and equals signs are refused
  // unless quoted.
  const Token& Name() {
    const Token& token = Next();
    if (token.kind != Token::Word && token.kind != Token::Quoted) throw Failure{token.line};
    return token;
  }
  void KeyName(const Token& token, Node* node) {
    // A backslash would name a key further down than the script's nesting says.
    if (token.text.empty() || token.text.size() > 255 || token.text.find(u'\\') != std::u16string::npos)
      throw Failure{token.line};
    node->name = token.text;
  }

  // Reads a type letter and its value: s for a string, d for a 32-bit number, b for bytes in hex.
  void Data(Node* node) {
    const Token& type = Next();
    if (type.kind != Token::Word || !type.plain) throw Failure{type.line};
    const Token& value = Name();
    node->hasValue = true;
    if (SameText(type.text, u"s")) {
      node->type = REG_SZ;
      const BYTE* bytes = reinterpret_cast<const BYTE*>(value.text.c_str());
      // The closing zero is part of the stored data, so "ab" takes 6 bytes.
      node->data.assign(bytes, bytes + (value.text.size() + 1) * sizeof(char16_t));
    } else if (SameText(type.text, u"d")) {
      node->type = REG_DWORD;
      std::u16string_view digits = value.text;
      unsigned base = 10;
      // "0x1F" is read as hex 1F. A bare "0x" is too short for the prefix, stays decimal and fails
      // at the x.
      if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X')) {
        base = 16;
        digits.remove_prefix(2);
      }
      if (digits.empty()) throw Failure{value.line};
      uint64_t number = 0;
      for (char16_t c : digits) {
        // 99 lies above both bases, so the one test below refuses foreign characters and also hex
        // letters in a decimal number.
        int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                    : c >= u'a' && c <= u'f' ? c - u'a' + 10
                    : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                             : 99;
        if (digit >= static_cast<int>(base)) throw Failure{value.line};
        number = number * base + digit;
        // Tested after each digit, so number is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow its 64 bits.
        if (number > 0xFFFFFFFFull) throw Failure{value.line};
      }
      // The lowest byte comes first: 0x1F is stored as 1F 00 00 00.
      for (int i = 0; i < 4; ++i) node->data.push_back(static_cast<BYTE>(number >> (8 * i)));
    } else if (SameText(type.text, u"b")) {
      node->type = REG_BINARY;
      // Each byte needs two digits; an empty value is allowed and gives no data.
      if (value.text.size() % 2) throw Failure{value.line};
      for (size_t i = 0; i < value.text.size(); i += 2) {
        int pair = 0;
        for (size_t k = 0; k < 2; ++k) {
          char16_t c = value.text[i + k];
          int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                      : c >= u'a' && c <= u'f' ? c - u'a' + 10
                      : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                               : -1;
          if (digit < 0) throw Failure{value.line};
          pair = pair * 16 + digit;
        }
        node->data.push_back(static_cast<BYTE>(pair));
      }
    } else {
      throw Failure{type.line};
    }
  }

  // Reads the entries of a block whose opening brace is already consumed. The closing brace is the
  // only normal way out; if it is missing, Next throws at the end of the tokens.
  void Keys(std::vector<Node>* out, size_t depth) {
    if (depth > kMaxDepth) throw Failure{tokens_[pos_ - 1].line};
    while (true) {
      const Token& token = Next();
      if (token.kind == Token::Close) return;
      if (token.kind != Token::Word && token.kind != Token::Quoted) throw Failure{token.line};
      Node node;
      if (IsMarker(token, u"Delete")) {
        node.kind = Node::Delete;
        KeyName(Name(), &node);
      } else if (IsMarker(token, u"val")) {
        node.kind = Node::NamedValue;
        // Taken without the checks of KeyName, since a value name may be empty or hold a
        // backslash.
        node.name = Name().text;
        Expect(Token::Equals);
        Data(&node);
      } else {
        const Token* name = &token;
        if (IsMarker(token, u"ForceRemove") || IsMarker(token, u"NoRemove")) {
          node.forceRemove = IsMarker(token, u"ForceRemove");
          node.noRemove = !node.forceRemove;
          name = &Name();
          // A second marker is refused, as in "NoRemove Delete X". Quoted, the same word passes as
          // a key name.
          if (IsMarker(*name, u"ForceRemove") || IsMarker(*name, u"NoRemove") || IsMarker(*name, u"Delete") ||
              IsMarker(*name, u"val"))
            throw Failure{name->line};
        }
        KeyName(*name, &node);
        // The default value and the block of children are both optional, but the value must come
        // first: Name = s 'text' { ... }
        if (Peek(Token::Equals)) {
          ++pos_;
          Data(&node);
        }
        if (Peek(Token::Open)) {
          ++pos_;
          Keys(&node.children, depth + 1);
        }
      }
      out->push_back(std::move(node));
    }
  }

  const std::vector<Token>& tokens_;
  size_t pos_ = 0;
};

// Applies the nodes in script order below parent, calling itself for the children. The first error
// stops it with the earlier changes made; RunScript then ends the transaction with false.
LONG Register(const std::vector<Node>& nodes, HKEY parent) {
  for (const Node& node : nodes) {
    LONG status = ERROR_SUCCESS;
    switch (node.kind) {
      case Node::Delete:
        status = RegDeleteTreeW(parent, AsWchar(node.name.c_str()));
        // A key that does not exist is already in the wanted state.
        if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        break;
      case Node::NamedValue:
        status = RegSetValueExW(parent, AsWchar(node.name.c_str()), 0, node.type, node.data.data(),
                                static_cast<DWORD>(node.data.size()));
        break;
      case Node::Key: {
        // ForceRemove clears out the old key with everything below it, so the key created next
        // starts empty.
        if (node.forceRemove) {
          status = RegDeleteTreeW(parent, AsWchar(node.name.c_str()));
          if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
        }
        HKEY key = nullptr;
        if (status == ERROR_SUCCESS)
          status = RegCreateKeyExW(parent, AsWchar(node.name.c_str()), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr);
        // A null name sets the key's default value.
        if (status == ERROR_SUCCESS && node.hasValue)
          status = RegSetValueExW(key, nullptr, 0, node.type, node.data.data(), static_cast<DWORD>(node.data.size()));
        if (status == ERROR_SUCCESS) status = Register(node.children, key);
        // key is null unless the create call succeeded, so this also closes the key after a
        // failure in its value or its children.
        if (key) RegCloseKey(key);
        break;
      }
    }
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// Takes back what Register set, as far as the nodes tell. Values go by name and keys only when no
// subkeys are left in them. A NoRemove key stays, but its children are still handled.
LONG Unregister(const std::vector<Node>& nodes, HKEY parent) {
  for (const Node& node : nodes) {
    LONG status = ERROR_SUCCESS;
    // What a Delete entry removed was not kept anywhere, so there is nothing to restore.
    if (node.kind == Node::Delete) continue;
    if (node.kind == Node::NamedValue) {
      status = RegDeleteValueW(parent, AsWchar(node.name.c_str()));
    } else if (node.forceRemove) {
      // The whole tree goes at once, so the children need no visit.
      status = RegDeleteTreeW(parent, AsWchar(node.name.c_str()));
    } else {
      HKEY key = nullptr;
      status = RegOpenKeyExW(parent, AsWchar(node.name.c_str()), 0, KEY_ALL_ACCESS, &key);
      if (status == ERROR_SUCCESS) {
        // The children go first, because RegDeleteKeyW does not delete a key that still has
        // subkeys.
        status = Unregister(node.children, key);
        bool empty = false;
        if (status == ERROR_SUCCESS && !node.noRemove) {
          WCHAR name[256];
          DWORD length = 256;
          // Asks for the first subkey only to learn whether there is one. ERROR_MORE_DATA also
          // means there is, with a name too long for the buffer, so it is no failure. Values are
          // not looked at: a key without subkeys goes together with the values left in it.
          LONG probe = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr);
          empty = probe == ERROR_NO_MORE_ITEMS;
          if (probe != ERROR_SUCCESS && probe != ERROR_NO_MORE_ITEMS && probe != ERROR_MORE_DATA) status = probe;
        }
        RegCloseKey(key);
        // A key that still has subkeys holds someone else's registration: it stays.
        if (status == ERROR_SUCCESS && empty) status = RegDeleteKeyW(parent, AsWchar(node.name.c_str()));
      }
    }
    // Covers all the branches above: a value or key that is already gone counts as removed, so a
    // script can be unregistered twice.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

HRESULT RunScript(LPCWSTR script, SIZE_T length, BOOL doRegister, const _ATL_REGMAP_ENTRY* replacements,
                  UINT* errorLine) {
  if (errorLine) *errorLine = 0;
  if (!script) return E_INVALIDARG;
  // A length of -1 means that the script ends at its zero character; any other length counts
  // characters.
  std::u16string_view text(AsUtf16(script), length == static_cast<SIZE_T>(-1)
                                                ? std::char_traits<char16_t>::length(AsUtf16(script))
                                                : length);
  // Text after a zero character is not part of the script (resources may be padded).
  size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);

  std::vector<Token> tokens;
  std::vector<Node> roots;
  UINT line = 0;
  // The parser runs only if the lexer succeeded, so line comes from whichever of the two failed.
  // Nothing in the registry has been touched at this point.
  if (!Lexer(text, replacements).Run(&tokens, &line) || !Parser(tokens).Run(&roots, &line)) {
    if (errorLine) *errorLine = line;
    SetLastError(ERROR_INVALID_DATA);
    return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  }

  LONG status = support::BeginRegistryTransaction();
  if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
  status = doRegister ? Register(roots, HKEY_CLASSES_ROOT) : Unregister(roots, HKEY_CLASSES_ROOT);
  // The transaction must be ended on failure too, with false. An error from the script's own steps
  // takes precedence over one from the ending.
  LONG ended = support::EndRegistryTransaction(status == ERROR_SUCCESS);
  if (status == ERROR_SUCCESS) status = ended;
  return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

}  // namespace

// A nonzero doRegister applies the script and zero takes it back. errorLine may be null; it gets
// the line of a malformed script, counted from 1, and 0 for success or a registry error.
extern "C" PLATFORM_API HRESULT WINAPI PlatformRunRegistryScript(LPCWSTR script, SIZE_T length, BOOL doRegister,
                                                                 const _ATL_REGMAP_ENTRY* replacements,
                                                                 UINT* errorLine) {
  return support::GuardResult([&] { return RunScript(script, length, doRegister, replacements, errorLine); });
}
