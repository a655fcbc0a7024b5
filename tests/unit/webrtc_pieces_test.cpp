// The pure parts of the WebRTC session: reading the offer, candidate types, the encoder divisor and
// settings, data-channel messages and the statistics line.
#include "test_support.h"
#include "webrtc/encoder_settings.h"
#include "webrtc/input_message.h"
#include "webrtc/offer_payload.h"
#include "webrtc/stats_reports.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::webrtc;

// Each case pairs a payload with the sdp text and type readSdp must return, or nullopt when it
// must refuse. "sdp" may be a string or a nested map. A nested map's own type wins over the outer
// "type". A missing or null type reads as "offer". An empty, absent, null or numeric sdp is
// refused, as is a top level that is not a map.
TEST(WebRtcOffer, ReadSdp)
{
    struct Case {
        const char* payload;
        std::optional<std::pair<const char*, const char*>> expected;
    };
    const Case cases[] = {
        {R"({"sdp":"v=0 x"})", {{"v=0 x", "offer"}}},
        {R"({"sdp":"v=0 x","type":"pranswer"})", {{"v=0 x", "pranswer"}}},
        {R"({"sdp":{"sdp":"v=0 y","type":"offer"},"type":"ignored"})", {{"v=0 y", "offer"}}},
        {R"({"sdp":{"sdp":"v=0 y"}})", {{"v=0 y", "offer"}}},
        {R"({"sdp":{"sdp":"v=0 y","type":null}})", {{"v=0 y", "offer"}}},
        {R"({"sdp":{"sdp":""}})", std::nullopt},
        {R"({"sdp":{"type":"offer"}})", std::nullopt},
        {R"({"sdp":""})", std::nullopt},
        {R"({"sdp":null})", std::nullopt},
        {R"({"sdp":42})", std::nullopt},
        {R"({"type":"offer"})", std::nullopt},
        {R"([])", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto description = readSdp(Json::parse(c.payload));
        // Every case runs in one test, so each assertion carries the payload to name the failing
        // case; ASSERT stops at the first presence mismatch, and the if guards reading the fields
        // when no description is expected.
        ASSERT_EQ(description.has_value(), c.expected.has_value()) << c.payload;
        if (description) {
            EXPECT_EQ(description->sdp, QString::fromUtf8(c.expected->first)) << c.payload;
            EXPECT_EQ(description->type, QString::fromUtf8(c.expected->second)) << c.payload;
        }
    }
}

TEST(WebRtcOffer, IceServersFrom)
{
    // The expected fallback is a one-element array holding a map whose "urls" is the default STUN
    // URL. Results are compared as dumped JSON text, so member order must match exactly.
    const std::string fallback = Json::array({{{"urls", defaultStunUrl().toStdString()}}}).dump();
    ASSERT_TRUE(defaultStunUrl().startsWith(u"stun:"));
    // A missing, empty or null "iceServers", or a map in its place, all give the default server.
    // An array of maps is passed through as written.
    const std::pair<const char*, std::string> cases[] = {
        {R"({})", fallback},
        {R"({"iceServers":[]})", fallback},
        {R"({"iceServers":null})", fallback},
        {R"({"iceServers":{"urls":"stun:a"}})", fallback},
        {R"({"iceServers":[{"urls":"stun:127.0.0.1:3478"}]})", R"([{"urls":"stun:127.0.0.1:3478"}])"},
        // Each map unchanged, member order and extra members included; entries that are not maps drop out.
        {R"({"iceServers":[{"username":"u","urls":["turn:h:3478"],"credential":"c","x":1},"stun:b",{"urls":"stun:c"}]})",
         R"([{"username":"u","urls":["turn:h:3478"],"credential":"c","x":1},{"urls":"stun:c"}])"},
    };
    for (const auto& [payload, expected] : cases)
        EXPECT_EQ(iceServersFrom(Json::parse(payload)).dump(), expected) << payload;
}

TEST(WebRtcOffer, DisplayAndCandidateType)
{
    // offerDisplay takes a number, or a string holding a number, as given, 0 included. It falls
    // back to 1 when the member is absent, null or a string that is not a number.
    const std::pair<const char*, int> displays[] = {{R"({})", 1},
                                                    {R"({"display":3})", 3},
                                                    {R"({"display":"2"})", 2},
                                                    {R"({"display":"two"})", 1},
                                                    {R"({"display":null})", 1},
                                                    {R"({"display":0})", 0}};
    for (const auto& [payload, display] : displays)
        EXPECT_EQ(offerDisplay(Json::parse(payload)), display) << payload;

    // The type is the token after "typ". A line ending at "typ", or spelling it "type", gives "?".
    // A leading "a=" from an SDP attribute line does not stop the lookup, and tcptype after the
    // type is ignored.
    const std::pair<const char*, const char*> candidates[] = {
        {"candidate:1 1 udp 2122260223 192.168.1.5 54321 typ host generation 0", "host"},
        {"candidate:2 1 udp 1686052607 203.0.113.7 54321 typ srflx raddr 192.168.1.5 rport 54321", "srflx"},
        {"candidate:3 1 udp 41885439 198.51.100.2 3478 typ relay raddr 203.0.113.7 rport 1", "relay"},
        {"candidate:4 1 tcp 1518280447 192.168.1.5 9 typ host tcptype active", "host"},
        {"candidate:5 1 udp 1 10.0.0.1 1 typ", "?"},
        {"candidate:6 1 udp 1 10.0.0.1 1 type host", "?"},
        {"a=candidate:7 1 udp 1 10.0.0.1 1 typ prflx", "prflx"},
    };
    for (const auto& [line, type] : candidates)
        EXPECT_EQ(candidateType(QString::fromUtf8(line)), QString::fromUtf8(type)) << line;
}

TEST(WebRtcEncoder, DivisorFollowsTheLongSide)
{
    struct Case {
        int width, height;
        double divisor;
    };
    // The divisor is the long side over 3840, never less than 1. 5120x2880 gives 5120/3840 ≈
    // 1.333. The portrait 2880x5120 gives the same, since the longer side counts whatever the
    // orientation. 3841 gives just over 1, 1920 stays at 1.0, and 7680 gives exactly 2.0.
    const Case cases[] = {{5120, 2880, 5120.0 / 3840}, {3840, 2160, 1.0}, {2880, 5120, 5120.0 / 3840},
                          {3841, 100, 3841.0 / 3840},  {1920, 1080, 1.0}, {7680, 4320, 2.0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(screenScaleDownBy(c.width, c.height), c.divisor) << c.width << "x" << c.height;
}

TEST(WebRtcEncoder, SettingsOnEveryEncoding)
{
    // Empty parameters get one encoding created with the fixed tuning. That is active, one
    // temporal layer, low priority, 8 Mbps, 30 fps, the given divisor, and a degradation
    // preference that keeps resolution.
    const SenderParameters fresh = tunedParameters({}, 2.0);
    ASSERT_EQ(fresh.encodings.size(), 1u);
    const Encoding& single = fresh.encodings.front();
    EXPECT_TRUE(single.active);
    EXPECT_EQ(single.numTemporalLayers, 1);
    EXPECT_EQ(single.priority, u"low");
    EXPECT_EQ(single.maxBitrate, 8000000);
    EXPECT_EQ(single.maxFramerate, 30.0);
    EXPECT_EQ(single.scaleResolutionDownBy, 2.0);
    EXPECT_EQ(fresh.degradationPreference, u"maintain-resolution");

    // Two encodings, the second inactive and high priority, show that the tuning reaches every
    // encoding without adding or removing any.
    SenderParameters two;
    two.encodings.resize(2);
    two.encodings[1].active = false;
    two.encodings[1].priority = QStringLiteral("high");
    const SenderParameters tuned = tunedParameters(two, 1.25);
    ASSERT_EQ(tuned.encodings.size(), 2u);
    for (const Encoding& encoding : tuned.encodings) {
        EXPECT_EQ(encoding.maxBitrate, 8000000);
        EXPECT_EQ(encoding.maxFramerate, 30.0);
        EXPECT_EQ(encoding.scaleResolutionDownBy, 1.25);
    }
    // What the engine reported stays as it was.
    EXPECT_FALSE(tuned.encodings[1].active);
    EXPECT_EQ(tuned.encodings[1].priority, u"high");
}

TEST(WebRtcInput, DataChannelMessages)
{
    struct Case {
        const char* text;
        const char* kind; // nullptr: ignored
        const char* event;
    };
    // The kind comes from "t" when it is a string, otherwise from "kind". The event is the message
    // with both "t" and "kind" removed. A null "t" falls back to "kind", but an empty "t" refuses
    // the message outright. Anything that is not a JSON object with a non-empty kind is refused,
    // including truncated text and an empty buffer.
    const Case cases[] = {
        {R"({"t":"click","kind":"move","x":5,"y":6})", "click", R"({"x":5,"y":6})"},
        {R"({"kind":"move","nx":0.5,"ny":0.25,"display":2})", "move", R"({"nx":0.5,"ny":0.25,"display":2})"},
        {R"({"t":"key","key":"a"})", "key", R"({"key":"a"})"},
        {R"({"t":null,"kind":"scroll","dy":-3})", "scroll", R"({"dy":-3})"},
        {R"({"t":"","kind":"move"})", nullptr, nullptr},
        {R"({"x":1})", nullptr, nullptr},
        {R"({"kind":""})", nullptr, nullptr},
        {R"(["click"])", nullptr, nullptr},
        {R"("click")", nullptr, nullptr},
        {R"(not json)", nullptr, nullptr},
        {R"({"t":"click")", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto message = parseInputMessage(QByteArray(c.text));
        ASSERT_EQ(message.has_value(), c.kind != nullptr) << c.text;
        if (message) {
            EXPECT_EQ(message->kind, QString::fromUtf8(c.kind)) << c.text;
            EXPECT_EQ(message->event.dump(), c.event) << c.text;
        }
    }
}

TEST(WebRtcStats, OneLineFromTheReports)
{
    // The summary must pick the video outbound-rtp for frames, size and limitation reason, and the
    // nominated candidate-pair for the round trip. Loss comes from remote-inbound-rtp. The audio
    // outbound report and the non-nominated pair must not be used.
    const std::vector<Json> reports = {
        Json::parse(R"({"type":"media-source","kind":"video","width":1920,"height":1080})"),
        Json::parse(R"({"type":"outbound-rtp","kind":"video","framesEncoded":150,"frameWidth":1920,
                        "frameHeight":1080,"qualityLimitationReason":"none"})"),
        Json::parse(R"({"type":"outbound-rtp","kind":"audio","framesEncoded":0})"),
        Json::parse(R"({"type":"candidate-pair","nominated":false,"currentRoundTripTime":0.5})"),
        Json::parse(R"({"type":"candidate-pair","nominated":true,"currentRoundTripTime":0.0126})"),
        Json::parse(R"({"type":"remote-inbound-rtp","kind":"video","packetsLost":3})"),
    };
    // previous carries framesEncoded between calls, and the rate is (framesEncoded − previous) /
    // period. From 0, 150 frames over 5 s prints 30.0fps, and the call stores 150 back into
    // previous.
    qint64 previous = 0;
    StatsSummary first = summarizeStats(reports, previous, 5);
    // The round trip is seconds printed as rounded milliseconds: 0.0126 s is 12.6 ms, shown as
    // 13ms. Had the non-nominated pair been read, its 0.5 s would have shown as 500ms.
    EXPECT_EQ(first.line, u"송신 30.0fps · 1920x1080 · 제한=none · RTT 13ms · 손실 3");
    EXPECT_FALSE(first.noFramesEncoded);
    EXPECT_EQ(previous, 150);

    // GStreamer lists the reports in any order; the line keeps its own.
    qint64 reversedPrevious = 0;
    EXPECT_EQ(summarizeStats(std::vector<Json>(reports.rbegin(), reports.rend()), reversedPrevious, 5).line,
              first.line);

    std::vector<Json> later = reports;
    later[1]["framesEncoded"] = 262;
    // With previous still at 150 from the first call, a count of 262 gives (262 − 150) / 5 = 22.4
    // fps.
    EXPECT_TRUE(summarizeStats(later, previous, 5).line.startsWith(u"송신 22.4fps · "));

    // Missing members: "?" for the size, "-" for the reason, 0 for frames, RTT and loss.
    qint64 none = 0;
    const std::vector<Json> bare = {Json::parse(R"({"type":"outbound-rtp","kind":"video"})"),
                                    Json::parse(R"({"type":"candidate-pair","nominated":true})"),
                                    Json::parse(R"({"type":"remote-inbound-rtp"})")};
    const StatsSummary stalled = summarizeStats(bare, none, 5);
    EXPECT_EQ(stalled.line, u"송신 0.0fps · ?x? · 제한=- · RTT 0ms · 손실 0");
    // noFramesEncoded is true when the video outbound report has no framesEncoded member. It was
    // false above with 150 frames, and the audio report's 0 did not set it.
    EXPECT_TRUE(stalled.noFramesEncoded);

    // Without an outbound report the line starts with the next piece, trimmed.
    qint64 unused = 0;
    const StatsSummary rttOnly = summarizeStats({bare[1]}, unused, 5);
    EXPECT_EQ(rttOnly.line, u"· RTT 0ms");
    // A media-source report and an audio outbound report add nothing to the line, so with only
    // those the line is empty.
    EXPECT_TRUE(summarizeStats({reports[0], reports[2]}, unused, 5).line.isEmpty());

    // mediaSourceSize looks only at video media-source entries with a positive width and height.
    // The zero-width video entry and the audio entry are skipped, and a floating-point width of
    // 5120.0 is read as 5120. A lone entry with zero height gives an empty result.
    EXPECT_EQ(mediaSourceSize(reports), QSize(1920, 1080));
    EXPECT_EQ(mediaSourceSize({Json::parse(R"({"type":"media-source","kind":"video","width":0,"height":1080})"),
                               Json::parse(R"({"type":"media-source","kind":"audio","width":5,"height":5})"),
                               Json::parse(R"({"type":"media-source","kind":"video","width":5120.0,"height":2880})")}),
              QSize(5120, 2880));
    EXPECT_FALSE(mediaSourceSize({Json::parse(R"({"type":"media-source","kind":"video","width":1920,"height":0})")}));
}
