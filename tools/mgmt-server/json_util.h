#pragma once
// Every wire value is ordered JSON, so answers list their members in the order they were built.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace mgmt {

using Json = nlohmann::ordered_json;

// The body as a JSON value, or nothing when it is not valid JSON or nests past the agent's bound.
std::optional<Json> parseJson(std::string_view text);

// Compact JSON text; invalid UTF-8 is replaced rather than thrown on, since stored values came
// from the network.
std::string dumpJson(const Json& value);

// The key a command or result is filed under: a string id as is, any other id as its JSON text
// (so the integer 7 and the path segment "7" meet).
std::string idKey(const Json& id);

// Member `key` when it is a string, else `fallback`.
std::string memberString(const Json& object, const char* key, const std::string& fallback = {});

// The current time in UTC, ISO-8601 with milliseconds.
std::string nowText();

// `length` characters from `alphabet`, drawn from the system's secure random source.
std::string randomText(int length, std::string_view alphabet = "0123456789abcdef");

} // namespace mgmt
