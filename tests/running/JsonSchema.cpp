/*
 * Checks a JSON document against a subset of JSON Schema and gathers each breach as a line of
 * text. LoadSchema reads a schema from docs/json in the source tree; SchemaProblems hands it to
 * Check, which calls itself for members and array elements and appends to one shared list. An
 * empty list means that no breach was found. A keyword outside the subset is reported as a problem
 * too, not passed over.
 */
#include "JsonSchema.h"

#include <fstream>
#include <set>
#include <stdexcept>

using nlohmann::json;

namespace {

// A value parsed from 1.0 is a number but not an integer here. An unknown type name throws, as the
// fault is then in the schema and not in the document.
bool HasType(const json& value, const std::string& type) {
  if (type == "integer") return value.is_number_integer();
  if (type == "number") return value.is_number();
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "object") return value.is_object();
  if (type == "array") return value.is_array();
  if (type == "null") return value.is_null();
  throw std::invalid_argument("unknown type " + type);
}

void Check(const json& schema, const json& value, const std::string& where,
           std::vector<std::string>& problems) {
  static const std::set<std::string> kKnown = {
      "$schema", "title", "type", "const", "enum", "required", "properties",
      "additionalProperties", "items", "minimum"};
  for (const auto& [keyword, ignored] : schema.items())
    if (!kKnown.count(keyword)) problems.push_back(where + ": schema keyword " + keyword + " not known");

  auto fail = [&](const std::string& what) {
    problems.push_back((where.empty() ? "/" : where) + ": " + what + " in " + value.dump());
  };
  // The type may be one name or a list of which one must fit. A mismatch ends the check of this
  // value, while the breaches below add up.
  if (schema.contains("type")) {
    const json& types = schema["type"];
    bool matches = false;
    for (const json& type : types.is_array() ? types : json::array({types}))
      matches = matches || HasType(value, type.get<std::string>());
    if (!matches) return fail("not of type " + types.dump());
  }
  if (schema.contains("const") && value != schema["const"]) fail("not " + schema["const"].dump());
  if (schema.contains("enum")) {
    const json& allowed = schema["enum"];
    if (std::find(allowed.begin(), allowed.end(), value) == allowed.end())
      fail("not one of " + allowed.dump());
  }
  if (schema.contains("minimum") && value.is_number() && value < schema["minimum"])
    fail("less than " + schema["minimum"].dump());
  if (value.is_object()) {
    for (const json& name : schema.value("required", json::array()))
      if (!value.contains(name.get<std::string>())) fail("no " + name.dump());
    const json properties = schema.value("properties", json::object());
    // Members that the schema does not name are allowed unless additionalProperties is false. The
    // path grows with each level, as in /items/0/kind.
    for (const auto& [name, member] : value.items()) {
      if (properties.contains(name))
        Check(properties[name], member, where + "/" + name, problems);
      else if (schema.value("additionalProperties", true) == false)
        fail("member " + name + " not in the schema");
    }
  }
  if (value.is_array() && schema.contains("items"))
    for (size_t i = 0; i < value.size(); ++i)
      Check(schema["items"], value[i], where + "/" + std::to_string(i), problems);
}

}  // namespace

std::vector<std::string> SchemaProblems(const json& schema, const json& document) {
  std::vector<std::string> problems;
  Check(schema, document, "", problems);
  return problems;
}

json LoadSchema(const std::string& name) {
  std::ifstream file(std::string(SOURCE_DIR) + "/docs/json/" + name);
  if (!file) throw std::runtime_error("no schema docs/json/" + name);
  return json::parse(file);
}
