// A strict reader of JSON documents, enough to check what the host prints: one value,
// nothing after it, strings with their escapes decoded to UTF-8.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace json {

struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;

  // Missing members and items read as a null value, so that a check fails, not crashes.
  const Value& operator[](const std::string& name) const;
  const Value& operator[](size_t index) const;
  size_t size() const { return kind == Array ? items.size() : members.size(); }
};

// False with `error` set when `text` is not exactly one JSON value.
bool Parse(const std::string& text, Value* value, std::string* error);

}  // namespace json
