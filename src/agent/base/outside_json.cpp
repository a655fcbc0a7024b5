/*
 * Finds one member of a top-level JSON object by streaming the text through nlohmann's SAX parser,
 * keeping nothing but that member's text. The first event decides whether the whole value is an
 * object; when it is not, every callback returns false, which stops sax_parse and makes it report
 * failure. A matching key at depth one arms m_wanted, and the very next value event either stores
 * its text or, for a container, clears it.
 */
#include "base/outside_json.h"

namespace lumivo {
namespace {

// Watches for one member of the outermost object and keeps nothing else.
class TopLevelMember {
public:
    explicit TopLevelMember(std::string_view key) : m_key(key) {}

    bool null() { return scalar(Json()); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t&) { return scalar(Json(value)); }
    bool string(Json::string_t& value)
    {
        if (!firstValue() && m_wanted)
            m_text = std::move(value);
        m_wanted = false;
        return m_objectAtTop;
    }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return container(/*object=*/true); }
    bool key(Json::string_t& value)
    {
        // Only keys directly inside the outermost object count; a matching key deeper down leaves
        // m_wanted false.
        m_wanted = m_depth.open() == 1 && value == m_key;
        return true;
    }
    bool end_object()
    {
        m_depth.leave();
        return true;
    }
    bool start_array(std::size_t) { return container(/*object=*/false); }
    bool end_array()
    {
        m_depth.leave();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    const std::optional<std::string>& text() const { return m_text; }

private:
    // Whether this is the whole text's value (which must be an object); records what it is.
    bool firstValue()
    {
        if (m_seenTop)
            return false;
        m_seenTop = true;
        return true;
    }
    bool scalar(const Json& value)
    {
        if (!firstValue() && m_wanted)
            m_text = jsonText(value).toStdString();
        m_wanted = false;
        return m_objectAtTop;
    }
    bool container(bool object)
    {
        // A repeated key overrides: for {"a":1,"a":[2]} the number stores "1", then the array
        // resets it, giving none.
        if (firstValue())
            m_objectAtTop = object;
        else if (m_wanted)
            m_text.reset();
        m_wanted = false;
        // Returning false here ends the parse when the top value is no object or when enter()
        // refuses further nesting.
        return m_objectAtTop && m_depth.enter();
    }

    std::string_view m_key;
    JsonDepth m_depth;
    bool m_seenTop = false;
    bool m_objectAtTop = false;
    bool m_wanted = false;
    std::optional<std::string> m_text;
};

} // namespace

std::optional<std::string> topLevelMemberText(std::string_view text, std::string_view key)
{
    TopLevelMember member(key);
    try {
        // Any refusal or syntax error yields none, even when a matching member was already read.
        if (!Json::sax_parse(text.data(), text.data() + text.size(), &member))
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return member.text();
}

} // namespace lumivo
