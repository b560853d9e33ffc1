/*
 * Checks a parsed JSON value against a JSON Schema that is itself a parsed Value, supporting a
 * limited set of keywords. Validate and ValidateDefinition each build a Checker on the root
 * schema; its Check walks the keywords of one schema object and Keyword applies each, calling
 * Check again for members, items and references. Failures gather in one list, so a mismatch does
 * not stop the walk. A keyword outside the set is itself a failure, which keeps a schema rule from
 * being silently ignored.
 */
#include "Schema.h"

#include <cmath>
#include <regex>
#include <set>

namespace json {
namespace {

const char* KindName(Value::Kind kind) {
  switch (kind) {
    case Value::Null: return "null";
    case Value::Bool: return "boolean";
    case Value::Number: return "number";
    case Value::String: return "string";
    case Value::Array: return "array";
    case Value::Object: return "object";
  }
  return "?";
}

bool IsType(const Value& value, const std::string& type) {
  // Judged by value and not by spelling, so 3.0 and 3e2 are integers and 3.5 is not. Integers also
  // pass as "number" through the line below.
  if (type == "integer") return value.kind == Value::Number && std::floor(value.number) == value.number;
  return type == KindName(value.kind);
}

// Deep comparison in which kinds must match first, so 0 and false differ. Array order counts;
// member order does not.
bool Equal(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Null: return true;
    case Value::Bool: return a.boolean == b.boolean;
    case Value::Number: return a.number == b.number;
    case Value::String: return a.text == b.text;
    case Value::Array:
      if (a.items.size() != b.items.size()) return false;
      for (size_t i = 0; i < a.items.size(); ++i)
        if (!Equal(a.items[i], b.items[i])) return false;
      return true;
    case Value::Object:
      if (a.members.size() != b.members.size()) return false;
      // With equal sizes and unique names, finding each member of a in b is enough; b cannot hold
      // extras.
      for (const auto& [name, member] : a.members)
        if (!b.members.count(name) || !Equal(member, b.members.at(name))) return false;
      return true;
  }
  return false;
}

// Code points, as minLength counts them.
size_t Length(const std::string& utf8) {
  size_t count = 0;
  // Skips UTF-8 continuation bytes, those of the form 10xxxxxx, so the two bytes C3 A9 count as
  // one.
  for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
  return count;
}

class Checker {
 public:
  explicit Checker(const Value& root) : root_(root) {}

  // where is the path to the value, empty at the root and like /list/0 below it. Keywords are
  // visited in the map's sorted order, which also orders the failures.
  void Check(const Value& schema, const Value& value, const std::string& where) {
    if (schema.kind != Value::Object) return Fail(where, "the schema here is not an object");
    for (const auto& [keyword, argument] : schema.members) {
      // These put no demand on the value; definitions take effect only when referred to.
      if (keyword == "$schema" || keyword == "title" || keyword == "description" || keyword == "$defs") continue;
      if (!Keyword(keyword, argument, schema, value, where)) Fail(where, "unsupported keyword " + keyword);
    }
  }

  std::vector<std::string> failures;

 private:
  void Fail(const std::string& where, const std::string& why) {
    failures.push_back((where.empty() ? "/" : where) + ": " + why);
  }

  // False means the keyword or its form is not supported. A value that breaks the rule is recorded
  // through Fail and still returns true.
  bool Keyword(const std::string& keyword, const Value& argument, const Value& schema, const Value& value,
               const std::string& where) {
    if (keyword == "type") {
      bool fits = false;
      if (argument.kind == Value::String) fits = IsType(value, argument.text);
      // Handles a list of types. For a single string items is empty, so the loop leaves the result
      // above alone.
      for (const Value& type : argument.items) fits = fits || IsType(value, type.text);
      if (!fits) Fail(where, std::string("a ") + KindName(value.kind) + " where the type is not one");
    } else if (keyword == "const") {
      if (!Equal(argument, value)) Fail(where, "not the constant value");
    } else if (keyword == "enum") {
      bool found = false;
      for (const Value& choice : argument.items) found = found || Equal(choice, value);
      if (!found) Fail(where, "not one of the values listed");
    } else if (keyword == "required") {
      // Rules about members pass for other kinds of value; demanding an object is left to "type".
      if (value.kind != Value::Object) return true;
      for (const Value& name : argument.items)
        if (!value.members.count(name.text)) Fail(where, "the member " + name.text + " is missing");
    } else if (keyword == "properties") {
      if (value.kind != Value::Object) return true;
      // Walks the members present, so an absent one is no failure here; "required" covers that.
      for (const auto& [name, member] : value.members)
        if (argument.members.count(name)) Check(argument.members.at(name), member, where + "/" + name);
    } else if (keyword == "additionalProperties") {
      // True accepts any members, and a non-object has none to check. An argument that is not a
      // boolean returns false and is reported as unsupported.
      if (value.kind != Value::Object || argument.kind != Value::Bool || argument.boolean)
        return argument.kind == Value::Bool;
      for (const auto& [name, member] : value.members)
        if (!schema["properties"].members.count(name)) Fail(where, "the member " + name + " is not described");
    } else if (keyword == "items") {
      for (size_t i = 0; i < value.items.size() && value.kind == Value::Array; ++i)
        Check(argument, value.items[i], where + "/" + std::to_string(i));
    } else if (keyword == "minimum" || keyword == "maximum") {
      // Both bounds are inclusive: with a minimum of 1, the value 1 passes and 0 fails.
      if (value.kind == Value::Number &&
          (keyword == "minimum" ? value.number < argument.number : value.number > argument.number))
        Fail(where, "beyond the " + keyword);
    } else if (keyword == "minLength") {
      if (value.kind == Value::String && Length(value.text) < argument.number) Fail(where, "shorter than minLength");
    } else if (keyword == "pattern") {
      // Searches anywhere in the text, so "b" matches "abc" unless the pattern carries its own ^
      // and $.
      if (value.kind == Value::String &&
          !std::regex_search(value.text, std::regex(argument.text, std::regex::ECMAScript)))
        Fail(where, "\"" + value.text + "\" does not match " + argument.text);
    } else if (keyword == "$ref") {
      const std::string prefix = "#/$defs/";
      // Only references into the root's definitions are followed: "#/$defs/port" looks up "port",
      // and other forms count as unsupported.
      if (argument.text.compare(0, prefix.size(), prefix) != 0) return false;
      const std::string name = argument.text.substr(prefix.size());
      if (!root_["$defs"].members.count(name))
        Fail(where, "no definition " + name);
      else if (!visiting_.insert(name + "@" + where).second)
        Fail(where, "a reference that loops");
      else
        Check(root_["$defs"].members.at(name), value, where);
    } else {
      return false;
    }
    return true;
  }

  const Value& root_;
  // Holds definition and path pairs already entered. A definition that refers to itself at the
  // same path would recurse forever and is stopped, while a recursive one such as a tree gets a
  // new path at each level and goes on.
  std::set<std::string> visiting_;
};

}  // namespace

// An empty result means the value fits the schema.
std::vector<std::string> Validate(const Value& schema, const Value& value) {
  Checker checker(schema);
  checker.Check(schema, value, "");
  return checker.failures;
}

// Starts from one definition but keeps the whole schema as root, so references inside it still
// resolve.
std::vector<std::string> ValidateDefinition(const Value& schema, const std::string& name, const Value& value) {
  Checker checker(schema);
  // Tested first because at() below throws for a missing name.
  if (!schema["$defs"].members.count(name)) return {"/: no definition " + name};
  checker.Check(schema["$defs"].members.at(name), value, "");
  return checker.failures;
}

}  // namespace json
