// A check of a JSON document against a JSON Schema, for the schemas of
// quorel-clean's JSON (docs/json/). It knows the keywords those use: type,
// const, enum, required, properties, additionalProperties (false), items and
// minimum; any other keyword in a schema is itself a problem, so that a
// schema never checks less than it seems to.
#ifndef QUOREL_TESTS_RUNNING_JSON_SCHEMA_H_
#define QUOREL_TESTS_RUNNING_JSON_SCHEMA_H_

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Where `document` breaks `schema`, one line a problem ("/items/3/kind: ...");
// empty when it conforms.
std::vector<std::string> SchemaProblems(const nlohmann::json& schema,
                                        const nlohmann::json& document);

// The schema in docs/json/<name>.
nlohmann::json LoadSchema(const std::string& name);

#endif  // QUOREL_TESTS_RUNNING_JSON_SCHEMA_H_
