// The codec the screen is sent with, chosen from an offer's first video section.
#include "webrtc/gst/playout_delay.h"
#include "webrtc/gst/sdp_text.h"
#include "webrtc/gst/video_codec.h"

#include <gtest/gtest.h>

using namespace lumivo::webrtc::gst;

namespace {

// Supplies a minimal CRLF session header so each case only writes its media sections.
QString offerWith(const QString& videoFormats)
{
    return QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n") + videoFormats;
}

} // namespace

TEST(VideoCodec, H264FormatsThisEncoderCanServe)
{
    const struct {
        const char* fmtp;
        bool usable;
    } cases[] = {
        {"level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f", true},
        {"packetization-mode=1;profile-level-id=42001f", true},
        {"packetization-mode=1;profile-level-id=4d001f", true},
        {"packetization-mode=1;profile-level-id=640c1f", true},
        {"packetization-mode=1", true}, // no profile: baseline
        {"packetization-mode=0;profile-level-id=42e01f", false},
        {"profile-level-id=42e01f", false}, // single-NAL mode by default
        {"packetization-mode=1;profile-level-id=f4001f", false},
        {"packetization-mode=1;profile-level-id=6e001f", false},
        {"packetization-mode=1;profile-level-id=42e0", false},
    };
    // The cases pin the rules: packetization-mode must be 1 and an absent value counts as 0,
    // profile-level-id must be six hex digits, profiles 42, 4d and 64 pass while f4 and 6e do not,
    // and a format without a profile passes as baseline.
    for (const auto& c : cases)
        EXPECT_EQ(h264FormatUsable(QString::fromLatin1(c.fmtp)), c.usable) << c.fmtp;
}

TEST(VideoCodec, ChoiceFromTheOffer)
{
    const QString vp8 = QStringLiteral("a=rtpmap:96 VP8/90000\r\n");
    const QString h264Mode0 = QStringLiteral("a=rtpmap:102 H264/90000\r\n"
                                             "a=fmtp:102 packetization-mode=0;profile-level-id=42e01f\r\n");
    const QString h264High = QStringLiteral("a=rtpmap:104 H264/90000\r\n"
                                            "a=fmtp:104 packetization-mode=1;profile-level-id=64001f\r\n");
    const QString h264Cb = QStringLiteral("a=rtpmap:106 H264/90000\r\n"
                                          "a=fmtp:106 packetization-mode=1;profile-level-id=42e01f\r\n");
    const struct {
        const char* name;
        QString media;
        bool h264Installed;
        std::optional<VideoFormat> expected;
    } cases[] = {
        {"VP8 only", QStringLiteral("m=video 9 RTP/AVP 96\r\n") + vp8, true, VideoFormat{VideoCodec::Vp8, 96}},
        {"constrained baseline preferred over an earlier high profile",
         QStringLiteral("m=video 9 RTP/AVP 96 104 106\r\n") + vp8 + h264High + h264Cb, true,
         VideoFormat{VideoCodec::H264, 106}},
        {"high profile when it is the only usable H.264",
         QStringLiteral("m=video 9 RTP/AVP 96 104\r\n") + vp8 + h264High, true, VideoFormat{VideoCodec::H264, 104}},
        {"single-NAL H.264 only: VP8", QStringLiteral("m=video 9 RTP/AVP 96 102\r\n") + vp8 + h264Mode0, true,
         VideoFormat{VideoCodec::Vp8, 96}},
        {"no H.264 encoder installed: VP8", QStringLiteral("m=video 9 RTP/AVP 96 106\r\n") + vp8 + h264Cb, false,
         VideoFormat{VideoCodec::Vp8, 96}},
        {"neither codec", QStringLiteral("m=video 9 RTP/AVP 102\r\n") + h264Mode0, true, std::nullopt},
        {"no video section", QStringLiteral("m=audio 9 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\n"), true,
         std::nullopt},
    };
    // H.264 is chosen over VP8 even when VP8 is listed first, and constrained baseline (42e0) wins
    // over an earlier high profile; VP8 is the fallback when no H.264 format is usable or no H.264
    // encoder is installed, and nothing is chosen when neither codec fits or there is no video
    // section.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SdpMessageRef offer = parseSdp(offerWith(c.media));
        const std::optional<VideoFormat> chosen = chooseVideoFormat(offer.get(), c.h264Installed);
        // ASSERT, so the fields below are read only when both optionals hold a value.
        ASSERT_EQ(chosen.has_value(), c.expected.has_value());
        if (chosen) {
            EXPECT_EQ(chosen->codec, c.expected->codec);
            EXPECT_EQ(chosen->payloadType, c.expected->payloadType);
        }
    }
}

TEST(VideoCodec, PlayoutDelayIdFromTheOffersVideoSection)
{
    // The URI comes from the same constant the code looks up, so the cases never spell it out.
    const QString uri = QString::fromLatin1(kPlayoutDelayUri);
    const QString video = QStringLiteral("m=video 9 RTP/AVP 96\r\na=rtpmap:96 VP8/90000\r\n");
    const QString audio = QStringLiteral("m=audio 9 RTP/AVP 111\r\na=rtpmap:111 opus/48000/2\r\n");
    const struct {
        const char* name;
        QString media;
        int id;
    } cases[] = {
        {"offered",
         video + QStringLiteral("a=extmap:2 urn:ietf:params:rtp-hdrext:toffset\r\na=extmap:5 ") + uri +
             QStringLiteral("\r\n"),
         5},
        {"with a direction", video + QStringLiteral("a=extmap:7/sendrecv ") + uri + QStringLiteral("\r\n"), 7},
        {"not offered", video + QStringLiteral("a=extmap:2 urn:ietf:params:rtp-hdrext:toffset\r\n"), 0},
        {"a longer name with the same start", video + QStringLiteral("a=extmap:5 ") + uri + QStringLiteral("-v2\r\n"),
         0},
        {"an id only the two-byte form carries", video + QStringLiteral("a=extmap:15 ") + uri + QStringLiteral("\r\n"),
         0},
        {"only in the audio section", audio + QStringLiteral("a=extmap:5 ") + uri + QStringLiteral("\r\n") + video, 0},
        {"no video section", audio, 0},
    };
    // The id comes only from the first video section and only for the exact URI, with a
    // "/direction" suffix allowed; a longer URI gives 0, and so does id 15, since one-byte RTP
    // header extensions carry ids 1 to 14 only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SdpMessageRef offer = parseSdp(offerWith(c.media));
        EXPECT_EQ(offeredVideoExtensionId(offer.get(), kPlayoutDelayUri), c.id);
    }
}
