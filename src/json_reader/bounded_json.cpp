#include "json_reader/bounded_json.h"

#include <string>

namespace lumivo {
namespace {

using Json = nlohmann::ordered_json;
using Exception = nlohmann::detail::exception;

Json::parse_error tooDeep()
{
    return Json::parse_error::create(
        101, 0, "nesting deeper than " + std::to_string(limits::maxJsonDepth) + " levels", nullptr);
}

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
    JsonDepth m_depth;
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

} // namespace lumivo
