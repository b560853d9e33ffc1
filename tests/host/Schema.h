// A check of a JSON document against a JSON Schema, for the keywords the host's schema uses:
// type, const, enum, properties, required, additionalProperties, items, minimum, maximum,
// minLength, pattern and $ref within the schema ("#/$defs/name"). A keyword it does not
// know is itself a failure, so that the schema cannot outgrow the check unnoticed.
#pragma once

#include <string>
#include <vector>

#include "Json.h"

namespace json {

// The places where `value` breaks `schema`, each as "<JSON pointer>: <why>"; none when it fits.
std::vector<std::string> Validate(const Value& schema, const Value& value);
// The same against the definition `name` of the schema (its "$defs").
std::vector<std::string> ValidateDefinition(const Value& schema, const std::string& name, const Value& value);

}  // namespace json
