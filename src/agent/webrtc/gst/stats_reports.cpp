/*
 * Turns webrtcbin's get-stats reply into a list of JSON reports and fills in members that
 * webrtcbin leaves out. statsReports walks the reply's top-level structures and converts each
 * field through jsonValue, renaming it with camelCase. completeReports then edits that list in
 * place: it adds defaults to remote-inbound-rtp entries and candidate pairs and, when the sender's
 * facts are given, adds a media-source and updates a video outbound-rtp.
 */
#include "stats_reports.h"

#include <gst/webrtc/webrtc.h>

namespace lumivo::webrtc::gst {

namespace {

// "packets-lost" -> "packetsLost"
std::string camelCase(const char* name)
{
    std::string out;
    bool upper = false;
    for (const char* p = name; *p; ++p) {
        // A dash or underscore is dropped and upper-cases the next character only, so "a--b" gives
        // "aB".
        if (*p == '-' || *p == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(g_ascii_toupper(*p)) : *p;
        upper = false;
    }
    return out;
}

std::optional<Json> jsonValue(const GValue* value)
{
    const GType type = G_VALUE_TYPE(value);
    // Switching on the fundamental type lets any registered enum type reach the enum case. Flags,
    // boxed values and nested structures give none, and their fields are dropped.
    switch (G_TYPE_FUNDAMENTAL(type)) {
    case G_TYPE_BOOLEAN:
        return Json(g_value_get_boolean(value) != FALSE);
    case G_TYPE_INT:
        return Json(g_value_get_int(value));
    case G_TYPE_UINT:
        return Json(g_value_get_uint(value));
    case G_TYPE_INT64:
        return Json(g_value_get_int64(value));
    case G_TYPE_UINT64:
        return Json(g_value_get_uint64(value));
    case G_TYPE_LONG:
        return Json(g_value_get_long(value));
    case G_TYPE_ULONG:
        return Json(g_value_get_ulong(value));
    case G_TYPE_DOUBLE:
        return Json(g_value_get_double(value));
    case G_TYPE_FLOAT:
        return Json(static_cast<double>(g_value_get_float(value)));
    case G_TYPE_STRING: {
        const gchar* text = g_value_get_string(value);
        return Json(text ? text : "");
    }
    case G_TYPE_ENUM: {
        // The enum class is referenced only long enough to look up the value's nickname. An
        // unknown value gives none.
        GEnumClass* enumClass = static_cast<GEnumClass*>(g_type_class_ref(type));
        const GEnumValue* entry = g_enum_get_value(enumClass, g_value_get_enum(value));
        std::optional<Json> nick = entry ? std::optional<Json>(Json(entry->value_nick)) : std::nullopt;
        g_type_class_unref(enumClass);
        return nick;
    }
    default:
        return std::nullopt;
    }
}

Json report(const GstStructure* s)
{
    Json out = Json::object();
    const int n = gst_structure_n_fields(s);
    for (int i = 0; i < n; ++i) {
        const char* name = gst_structure_nth_field_name(s, i);
        if (auto value = jsonValue(gst_structure_get_value(s, name)))
            out[camelCase(name)] = std::move(*value);
    }
    // webrtcbin 1.22 files local candidates under "remote-candidate" and the other way round; the
    // id's prefix is right.
    const std::string id = out.value("id", std::string());
    const std::string type = out.value("type", std::string());
    // Only a report already typed as a candidate is renamed, and only when its id contains "local"
    // or "remote".
    if (type == "local-candidate" || type == "remote-candidate") {
        if (id.find("local") != std::string::npos)
            out["type"] = "local-candidate";
        else if (id.find("remote") != std::string::npos)
            out["type"] = "remote-candidate";
    }
    return out;
}

bool isType(const Json& r, const char* type)
{
    return r.value("type", std::string()) == type;
}

} // namespace

std::vector<Json> statsReports(const GstStructure* reply)
{
    std::vector<Json> reports;
    if (!reply)
        return reports;
    const int n = gst_structure_n_fields(reply);
    for (int i = 0; i < n; ++i) {
        const GValue* value = gst_structure_get_value(reply, gst_structure_nth_field_name(reply, i));
        // Only structure-valued fields are reports, and a structure without a "type" field is
        // skipped.
        if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE)
            continue;
        const GstStructure* s = gst_value_get_structure(value);
        if (s && gst_structure_has_field(s, "type"))
            reports.push_back(report(s));
    }
    return reports;
}

void completeReports(std::vector<Json>& reports, const std::optional<SenderFacts>& sender, bool connected)
{
    std::optional<double> remoteRoundTrip;
    for (Json& r : reports) {
        if (!isType(r, "remote-inbound-rtp"))
            continue;
        if (!r.contains("kind"))
            r["kind"] = "video";
        if (!r.contains("packetsLost"))
            r["packetsLost"] = 0;
        // When several remote-inbound-rtp reports carry a round trip, the last one read is used
        // for the candidate pairs.
        if (r.contains("roundTripTime") && r["roundTripTime"].is_number())
            remoteRoundTrip = r["roundTripTime"].get<double>();
    }
    for (Json& r : reports) {
        if (!isType(r, "candidate-pair"))
            continue;
        // webrtcbin reports only the pair in use.
        if (!r.contains("nominated"))
            r["nominated"] = connected;
        if (!r.contains("currentRoundTripTime") && remoteRoundTrip)
            r["currentRoundTripTime"] = *remoteRoundTrip;
    }
    // Without sender facts, only the defaults above are filled in.
    if (!sender)
        return;
    const VideoFacts& v = sender->video;
    Json source = {{"type", "media-source"}, {"id", "media-source-video"}, {"kind", "video"}};
    // The size is added only when both sides are known (above 0).
    if (v.sourceWidth > 0 && v.sourceHeight > 0) {
        source["width"] = v.sourceWidth;
        source["height"] = v.sourceHeight;
    }
    source["framesPerSecond"] = sender->frameRate;
    // Not a standard member: how often the screen capture started, restarts by recovery included.
    source["captureStarts"] = v.captureStarts;
    // Pushed before the outbound pointer is taken, because a push_back may reallocate the vector
    // and leave an earlier pointer dangling.
    reports.push_back(std::move(source));

    Json* outbound = nullptr;
    // The first outbound-rtp report receives the video members, and any later ones are left as
    // they are.
    for (Json& r : reports) {
        if (isType(r, "outbound-rtp")) {
            outbound = &r;
            break;
        }
    }
    if (!outbound) {
        reports.push_back(Json{{"type", "outbound-rtp"}, {"id", "outbound-rtp-video"}});
        outbound = &reports.back();
    }
    Json& o = *outbound;
    // These assignments overwrite any values webrtcbin supplied for the same members.
    o["kind"] = "video";
    o["mediaSourceId"] = "media-source-video";
    o["framesEncoded"] = v.framesEncoded;
    o["keyFramesEncoded"] = v.keyFramesEncoded;
    // Not a standard member: key frames of a still screen sent again instead of encoded again.
    o["keyFramesResent"] = v.keyFramesResent;
    if (v.frameWidth > 0 && v.frameHeight > 0) {
        o["frameWidth"] = v.frameWidth;
        o["frameHeight"] = v.frameHeight;
    }
    o["qualityLimitationReason"] = sender->qualityLimitationReason.toStdString();
}

} // namespace lumivo::webrtc::gst
