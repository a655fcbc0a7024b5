/*
 * Converts the display list between DisplayInfo values and its JSON array form, in both
 * directions.
 */
#include "channel/display_list.h"

namespace lumivo {

Json displayListJson(const std::vector<DisplayInfo>& displays)
{
    Json list = Json::array();
    for (const DisplayInfo& d : displays)
        list.push_back(
            Json{{"x", d.bounds.x}, {"y", d.bounds.y}, {"w", d.bounds.w}, {"h", d.bounds.h}, {"primary", d.primary}});
    return list;
}

std::vector<DisplayInfo> readDisplayList(const Json& list)
{
    std::vector<DisplayInfo> displays;
    // A null, object or text answer gives an empty list.
    if (!list.is_array())
        return displays;
    const auto number = [](const Json& map, const char* key) {
        const auto it = map.find(key);
        // Integers count too, read as doubles; a string such as "5" gives 0.
        return it != map.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    for (const Json& entry : list) {
        if (!entry.is_object())
            continue;
        const auto primary = entry.find("primary");
        // Only a real boolean true marks a display primary; 1 or "true" leave it false.
        displays.push_back({{number(entry, "x"), number(entry, "y"), number(entry, "w"), number(entry, "h")},
                            primary != entry.end() && primary->is_boolean() && primary->get<bool>()});
    }
    return displays;
}

} // namespace lumivo
