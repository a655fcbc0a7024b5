#pragma once
// Reading JSON text that comes from outside the process (requests, frames, answers, files). The
// nesting is bounded while parsing, so no value built from it can exhaust the stack when it is
// copied, compared or written out again.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace lumivo {

namespace limits {
// Outside JSON may nest this deep; deeper text is a parse error. Far beyond any real document, far
// below the stack.
inline constexpr int maxJsonDepth = 128;
} // namespace limits

// Counts open arrays and objects while a text is read; refuses the one that would pass the limit.
class JsonDepth {
public:
    bool enter()
    {
        if (++m_open > limits::maxJsonDepth) {
            m_exceeded = true;
            return false;
        }
        return true;
    }
    void leave() { --m_open; }
    int open() const { return m_open; }
    bool exceeded() const { return m_exceeded; }

private:
    int m_open = 0;
    bool m_exceeded = false;
};

// The value of `text`. Throws nlohmann::ordered_json::parse_error when it is not JSON, nests deeper
// than the limit or holds a number too large for a double.
nlohmann::ordered_json parseOutsideJson(std::string_view text);

// The value of `text`, or none for anything parseOutsideJson refuses.
std::optional<nlohmann::ordered_json> tryParseOutsideJson(std::string_view text);

} // namespace lumivo
