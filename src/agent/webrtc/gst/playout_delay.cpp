/*
 * Registers, once per process, a GObject RTP header-extension type that writes a three-byte
 * playout delay of zero and ignores what it reads. The module also finds the id that an SDP offer
 * gives an extension URI. A caller first reads the id from the offer with offeredVideoExtensionId.
 * It then passes that id to makePlayoutDelayExtension to get an extension object whose reference
 * the caller owns.
 */
#include "playout_delay.h"

#include <cstdlib>
#include <cstring>

namespace lumivo::webrtc::gst {

namespace {

// Minimum and maximum delay, 12 bits each in units of 10 ms: both zero.
constexpr gsize kPayloadBytes = 3;

struct PlayoutDelayExtension {
    GstRTPHeaderExtension parent;
};

struct PlayoutDelayExtensionClass {
    GstRTPHeaderExtensionClass parent;
};

// The callbacks are capture-free lambdas, so they convert to the plain function pointers that the
// GObject class vtable needs.
void initClass(gpointer klass, gpointer)
{
    auto* extension = static_cast<GstRTPHeaderExtensionClass*>(klass);
    extension->get_supported_flags = [](GstRTPHeaderExtension*) {
        // Both header forms are offered, so the payloader can choose one- or two-byte headers.
        return GstRTPHeaderExtensionFlags(GST_RTP_HEADER_EXTENSION_ONE_BYTE | GST_RTP_HEADER_EXTENSION_TWO_BYTE);
    };
    extension->get_max_size = [](GstRTPHeaderExtension*, const GstBuffer*) { return kPayloadBytes; };
    extension->write = [](GstRTPHeaderExtension*, const GstBuffer*, GstRTPHeaderExtensionFlags, GstBuffer*,
                          guint8* data, gsize size) -> gssize {
        // Returning -1 tells the caller that the space was too small, and nothing is written.
        if (size < kPayloadBytes)
            return -1;
        // Three zero bytes set both 12-bit limits to 0: no minimum and no maximum delay.
        std::memset(data, 0, kPayloadBytes);
        return kPayloadBytes;
    };
    // Only sent: what a peer might send back is ignored.
    extension->read = [](GstRTPHeaderExtension*, GstRTPHeaderExtensionFlags, const guint8*, gsize, GstBuffer*) {
        return gboolean(TRUE);
    };
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Playout delay", GST_RTP_HDREXT_ELEMENT_CLASS,
                                          "Asks the receiver to show frames as soon as they are decoded", "Lumivo");
    gst_rtp_header_extension_class_set_uri(extension, kPlayoutDelayUri);
}

GType playoutDelayExtensionType()
{
    // A function-local static registers the type once, and C++ makes that first initialisation
    // thread-safe. No instance init function is needed, because the instance adds no fields.
    static const GType type = g_type_register_static_simple(
        GST_TYPE_RTP_HEADER_EXTENSION, "LumivoPlayoutDelayExtension", sizeof(PlayoutDelayExtensionClass), initClass,
        sizeof(PlayoutDelayExtension), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

int offeredVideoExtensionId(const GstSDPMessage* offer, const char* uri)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(offer); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(offer, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") != 0)
            continue;
        const gchar* value = nullptr;
        for (guint a = 0; (value = gst_sdp_media_get_attribute_val_n(media, "extmap", a)); ++a) {
            // "ID[/direction] URI [attributes]"
            char* end = nullptr;
            // For "3/sendonly URI", strtol reads 3 and stops at the '/'. The loops that follow
            // skip the rest of the first token and then the spaces.
            const long id = std::strtol(value, &end, 10);
            if (end == value)
                continue;
            while (*end && *end != ' ')
                ++end;
            while (*end == ' ')
                ++end;
            const std::size_t length = std::strcspn(end, " ");
            // Comparing the full token length keeps a longer URI that only begins with `uri` from
            // matching.
            if (length == std::strlen(uri) && std::strncmp(end, uri, length) == 0)
                return id >= 1 && id <= 14 ? static_cast<int>(id) : 0;
        }
        // Only the first video section is searched, and without a match the result is 0.
        return 0;
    }
    return 0;
}

GstRTPHeaderExtension* makePlayoutDelayExtension(int id)
{
    auto* extension =
        static_cast<GstRTPHeaderExtension*>(gst_object_ref_sink(g_object_new(playoutDelayExtensionType(), nullptr)));
    gst_rtp_header_extension_set_id(extension, static_cast<guint>(id));
    return extension;
}

} // namespace lumivo::webrtc::gst
