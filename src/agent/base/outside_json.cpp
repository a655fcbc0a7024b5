#include "base/outside_json.h"

#include "base/input_limits.h"

namespace lumivo {
namespace {

using Exception = nlohmann::detail::exception;

Json::parse_error tooDeep()
{
    return Json::parse_error::create(
        101, 0, "nesting deeper than " + std::to_string(limits::maxJsonDepth) + " levels", nullptr);
}

// Counts open arrays and objects; refuses the one that would pass the limit.
class Depth {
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

// nlohmann's own document builder, stopped at the nesting limit.
class BoundedDocument {
public:
    explicit BoundedDocument(Json& result) : m_builder(result, /*allow_exceptions=*/true) {}

    bool null() { return m_builder.null(); }
    bool boolean(bool value) { return m_builder.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_builder.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_builder.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) { return m_builder.number_float(value, text); }
    bool string(Json::string_t& value) { return m_builder.string(value); }
    bool binary(Json::binary_t& value) { return m_builder.binary(value); }
    bool start_object(std::size_t size) { return m_depth.enter() && m_builder.start_object(size); }
    bool key(Json::string_t& value) { return m_builder.key(value); }
    bool end_object()
    {
        m_depth.leave();
        return m_builder.end_object();
    }
    bool start_array(std::size_t size) { return m_depth.enter() && m_builder.start_array(size); }
    bool end_array()
    {
        m_depth.leave();
        return m_builder.end_array();
    }
    [[noreturn]] bool parse_error(std::size_t position, const std::string& lastToken, const Exception& error)
    {
        // Thrown as what it is (the builder would slice it to the base class). Every refusal of
        // the text is a parse error, also a number beyond a double's range.
        if (const auto* syntax = dynamic_cast<const Json::parse_error*>(&error))
            throw *syntax;
        throw Json::parse_error::create(101, position, "number out of range: '" + lastToken + "'", nullptr);
    }

    bool tooDeep() const { return m_depth.exceeded(); }

private:
    nlohmann::detail::json_sax_dom_parser<Json> m_builder;
    Depth m_depth;
};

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
    bool parse_error(std::size_t, const std::string&, const Exception&) { return false; }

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
        if (firstValue())
            m_objectAtTop = object;
        else if (m_wanted)
            m_text.reset();
        m_wanted = false;
        return m_objectAtTop && m_depth.enter();
    }

    std::string_view m_key;
    Depth m_depth;
    bool m_seenTop = false;
    bool m_objectAtTop = false;
    bool m_wanted = false;
    std::optional<std::string> m_text;
};

} // namespace

Json parseOutsideJson(std::string_view text)
{
    Json result;
    BoundedDocument document(result);
    // The builder throws every other refusal itself.
    if (!Json::sax_parse(text.data(), text.data() + text.size(), &document) && document.tooDeep())
        throw tooDeep();
    return result;
}

std::optional<Json> tryParseOutsideJson(std::string_view text)
{
    try {
        return parseOutsideJson(text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> topLevelMemberText(std::string_view text, std::string_view key)
{
    TopLevelMember member(key);
    try {
        if (!Json::sax_parse(text.data(), text.data() + text.size(), &member))
            return std::nullopt;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    return member.text();
}

} // namespace lumivo
