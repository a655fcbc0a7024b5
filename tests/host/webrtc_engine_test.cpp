// The GStreamer WebRTC engine against headless Chromium as the controller, on a private Xvfb:
// negotiation with candidates in the answer, the picture at the display's size and colour,
// parameters and display switches while streaming, the data channel, statistics, dead peers,
// teardown without growth, and clean refusals.
#include "chromium_peer.h"
#include "host_under_test.h"
#include "network_namespace.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc_controller.h"
#include "x_client.h"

#include "base/clock.h"
#include "base/errors.h"

#include <QCoreApplication>
#include <QDebug>
#include <QUdpSocket>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <X11/Xlib.h>
#include <fstream>
#include <unistd.h>
#include <vector>

using namespace lumivo;
using namespace lumivo::test;
using namespace lumivo::webrtc;
using namespace std::chrono_literals;

namespace {

// ximagesrc grabs on a streaming thread while the tests' X client and the host use their own
// connections: Xlib must be thread-safe before the first connection opens, as the host's main
// makes it.
const bool xlibThreads = [] { return XInitThreads() != 0; }();

constexpr std::uint32_t kRed = 0xff0000;
constexpr std::uint32_t kGreen = 0x00ff00;
constexpr std::uint32_t kBlue = 0x0000ff;

Json videoOf(const QString& sourceId)
{
    return Json{{"video", {{"deviceId", {{"exact", sourceId.toStdString()}}}, {"mandatory", {{"frameRate", 30.0}}}}},
                {"audio", false}};
}

// The offer without the formats `drop` picks by their rtpmap and fmtp values, nor the
// retransmission formats that repair them.
QString withoutFormats(const QString& sdp, const std::function<bool(const QString&, const QString&)>& drop)
{
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QMap<QString, QString> rtpmap, fmtp;
    static const QRegularExpression attribute(QStringLiteral("^a=(rtpmap|fmtp|rtcp-fb):(\\d+) (.*)$"));
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = attribute.match(line);
        if (m.hasMatch() && m.captured(1) == QLatin1String("rtpmap"))
            rtpmap[m.captured(2)] = m.captured(3);
        else if (m.hasMatch() && m.captured(1) == QLatin1String("fmtp"))
            fmtp[m.captured(2)] = m.captured(3);
    }
    QSet<QString> dropped;
    for (auto it = rtpmap.cbegin(); it != rtpmap.cend(); ++it) {
        if (drop(it.value(), fmtp.value(it.key())))
            dropped.insert(it.key());
    }
    for (auto it = fmtp.cbegin(); it != fmtp.cend(); ++it) {
        for (const QString& pt : QSet<QString>(dropped)) {
            if (it.value() == QStringLiteral("apt=") + pt)
                dropped.insert(it.key());
        }
    }
    QStringList kept;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = attribute.match(line);
        if (m.hasMatch() && dropped.contains(m.captured(2)))
            continue;
        if (line.startsWith(QLatin1String("m=video "))) {
            QStringList words = line.split(u' ');
            QStringList formats;
            for (int i = 3; i < words.size(); ++i) {
                if (!dropped.contains(words[i]))
                    formats << words[i];
            }
            kept << (words.mid(0, 3) + formats).join(u' ');
            continue;
        }
        kept << line;
    }
    return kept.join(QStringLiteral("\r\n"));
}

constexpr char kPlayoutDelay[] = "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay";

// The id of the header extension `uri` in a description ("a=extmap:ID URI"), or none.
std::optional<int> extensionId(const QString& sdp, const char* uri)
{
    const QRegularExpression extmap(QStringLiteral("^a=extmap:(\\d+) %1$").arg(QRegularExpression::escape(uri)),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = extmap.match(QString(sdp).remove(u'\r'));
    return m.hasMatch() ? std::optional<int>(m.captured(1).toInt()) : std::nullopt;
}

// The offer without the header extension `uri`.
QString withoutExtension(const QString& offer, QLatin1String uri)
{
    QStringList kept;
    for (const QString& line : offer.split(QStringLiteral("\r\n"))) {
        if (!(line.startsWith(QLatin1String("a=extmap:")) && line.endsWith(uri)))
            kept << line;
    }
    return kept.join(QStringLiteral("\r\n"));
}

bool isH264(const QString& rtpmap, const QString&)
{
    return rtpmap.startsWith(QLatin1String("H264/"));
}

// One side of a session as the session logic drives it, with everything the engine reported.
struct AgentSide {
    QString offer; // as the engine got it
    PeerConnectionPtr pc;
    MediaStreamPtr stream;
    RtpSenderPtr sender;
    QStringList candidates;
    QStringList connectionStates;
    QStringList iceStates;
    DataChannelPtr channel;
    std::vector<std::pair<QByteArray, bool>> messages;

    bool reached(const QString& state) const { return connectionStates.contains(state); }
};

class WebRtcEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!lan.unavailableReason().isEmpty())
            GTEST_SKIP() << lan.unavailableReason().toStdString();
    }

    void startX(bool twoMonitors)
    {
        xvfb = std::make_unique<Xvfb>(Xvfb::Options{twoMonitors ? 3840 : 1920, 1080, 24});
        if (twoMonitors)
            xvfb->setMonitors(Xvfb::sideBySide());
        displayVariable = std::make_unique<ScopedDisplayVariable>(xvfb->display());
        client = std::make_unique<XClient>(xvfb->display());
        // The pointer is drawn into the picture: keep it off the sampled spots.
        client->warpPointer(5, 1075);
        host = std::make_unique<HostUnderTest>(xvfb->display());
        ASSERT_TRUE(host->ready());
        // The source sends frames only when the screen changes: a small box in the corner keeps
        // changing, so frames flow and can be counted. It is drawn on top of every window.
        mover = std::make_unique<QTimer>();
        QObject::connect(mover.get(), &QTimer::timeout, [this] {
            const unsigned long next = client->addWindow(0, 0, 16, 16, ++moves % 2 ? kRed : kBlue);
            if (box)
                client->removeWindow(box);
            box = next;
        });
        mover->start(33);
        channel = std::make_unique<SystemChannel>(&host->channel());
        engine = createGstEngine(*channel, host->liveScreen());
    }

    void startBrowser()
    {
        browser = std::make_unique<ChromiumPeer>();
        controller = std::make_unique<WebRtcController>(*browser);
    }

    void stopMoving()
    {
        mover.reset();
        if (box)
            client->removeWindow(box);
        box = 0;
    }

    void TearDown() override
    {
        mover.reset();
        AgentClock::instance().reset();
        if (agent.pc)
            run(agent.pc->close());
        agent = {};
        controller.reset();
        browser.reset();
    }

    // Offer from the page, answer from the engine with every candidate, answer into the page.
    AgentSide& negotiate(const QString& sourceId = QStringLiteral("screen:0"), double scaleDownBy = 1.0,
                         Json configuration = Json{{"iceServers", Json::array()}},
                         const std::function<QString(QString)>& editOffer = {})
    {
        const QString offer = editOffer ? editOffer(controller->createOffer()) : controller->createOffer();
        agent.offer = offer;
        agent.pc = run(engine->createPeerConnection(configuration));
        AgentSide* side = &agent;
        side->pc->onIceCandidate = [side](const QString& c) { side->candidates << c; };
        side->pc->onConnectionState = [side](const QString& s) { side->connectionStates << s; };
        side->pc->onIceConnectionState = [side](const QString& s) { side->iceStates << s; };
        side->pc->onDataChannel = [side](DataChannelPtr channel) {
            side->channel = channel;
            channel->onMessage = [side](const QByteArray& data, bool binary) {
                side->messages.emplace_back(data, binary);
            };
        };
        side->stream = run(engine->screenMedia(videoOf(sourceId)));
        side->sender = run(side->pc->addTrack(side->stream->videoTracks().at(0), side->stream));
        setParameters(scaleDownBy);
        run(side->pc->setRemoteDescription(SessionDescription{offer, QStringLiteral("offer")}));
        const SessionDescription answer = run(side->pc->createAnswer());
        run(side->pc->setLocalDescription(answer));
        EXPECT_TRUE(waitUntil([&] { return side->pc->iceGatheringState() == QLatin1String("complete"); }, 12s));
        const std::optional<SessionDescription> local = side->pc->localDescription();
        if (!local)
            throw std::runtime_error("the engine has no local description after answering");
        controller->acceptAnswer(local->sdp);
        return agent;
    }

    void setParameters(double scaleDownBy, std::optional<double> maxFramerate = 30.0)
    {
        SenderParameters p = agent.sender->parameters();
        for (Encoding& e : p.encodings) {
            e.maxBitrate = 8'000'000;
            e.maxFramerate = maxFramerate;
            e.scaleResolutionDownBy = scaleDownBy;
        }
        p.degradationPreference = QStringLiteral("maintain-resolution");
        run(agent.sender->setParameters(p));
    }

    // A member of the outbound video report.
    int outbound(const char* member)
    {
        const std::vector<Json> reports = run(agent.pc->stats());
        return report(reports, "outbound-rtp").value_or(Json::object()).value(member, 0);
    }

    std::optional<Json> report(const std::vector<Json>& reports, const char* type)
    {
        for (const Json& r : reports) {
            if (r.value("type", "") == type)
                return r;
        }
        return std::nullopt;
    }

    NonLoopbackAddress lan;
    std::unique_ptr<QTimer> mover;
    unsigned long box = 0;
    int moves = 0;
    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<ScopedDisplayVariable> displayVariable;
    std::unique_ptr<XClient> client;
    std::unique_ptr<HostUnderTest> host;
    std::unique_ptr<SystemChannel> channel;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<ChromiumPeer> browser;
    std::unique_ptr<WebRtcController> controller;
    AgentSide agent;
};

// Set in the copy of the test binary that runs inside a network namespace without DNS.
constexpr char kWithoutDnsVariable[] = "LUMIVO_TEST_SITE_WITHOUT_DNS";

// On a site network without DNS the STUN and TURN servers' names cannot be resolved; libnice alone
// then never ends gathering, and the answer would wait for the whole candidate cap. Here gathering
// must end and the session connect on host candidates. The test runs again inside a network
// namespace of its own whose resolver asks the namespace's loopback: first nothing answers there,
// then a DNS server takes the queries and never replies.
TEST_F(WebRtcEngineTest, ServerNamesThatCannotBeResolvedDoNotHoldTheAnswerUp)
{
    if (!qEnvironmentVariableIsSet(kWithoutDnsVariable)) {
        if (const QString reason = NetworkNamespace::unavailableReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        NetworkNamespace ns(QStringLiteral("nodns"));
        // A resolver that gives up after a second, so no lookup outlives the test by much.
        ASSERT_TRUE(ns.created() && ns.setResolverConfig("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n"));
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const QString filter =
            QStringLiteral("--gtest_filter=%1.%2")
                .arg(QString::fromLatin1(test->test_suite_name()), QString::fromLatin1(test->name()));
        EXPECT_EQ(ns.execInside(QCoreApplication::applicationFilePath(), {filter}, kWithoutDnsVariable), 0);
        return;
    }
    startX(false);
    startBrowser();
    const Json named{{"iceServers", Json::array({{{"urls", "stun:stun.kiosk-site.example:3478"}},
                                                 {{"urls", "turn:turn.kiosk-site.example:3478?transport=udp"},
                                                  {"username", "u"},
                                                  {"credential", "p"}}})}};
    const auto connects = [&] {
        ASSERT_FALSE(agent.candidates.isEmpty());
        EXPECT_TRUE(agent.candidates.last().isEmpty()) << "gathering ends";
        EXPECT_TRUE(agent.candidates.first().contains(QStringLiteral(" typ host")));
        EXPECT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("connected")); }, 10s));
        EXPECT_EQ(controller->waitForFrames(1), QSize(1920, 1080));
        run(agent.pc->close());
        agent = {};
    };

    {
        SCOPED_TRACE("no DNS server");
        negotiate(QStringLiteral("screen:0"), 1.0, named);
        connects();
    }
    {
        SCOPED_TRACE("a DNS server that never answers");
        QUdpSocket dns;
        ASSERT_TRUE(dns.bind(QHostAddress::LocalHost, 53));
        negotiate(QStringLiteral("screen:0"), 1.0, named);
        EXPECT_TRUE(dns.hasPendingDatagrams()) << "the names were asked for";
        connects();
    }
}

TEST_F(WebRtcEngineTest, AnswersWithCandidatesAndStreamsTheScreenAtItsSizeAndColour)
{
    startX(false);
    client->addWindow(0, 0, 1920, 1080, kRed);
    startBrowser();
    // A STUN server on this machine that nobody answers must not hold the answer up.
    negotiate(QStringLiteral("screen:0"), 1.0, Json{{"iceServers", Json::array({{{"urls", "stun:127.0.0.1:3478"}}})}});

    const std::optional<SessionDescription> local = agent.pc->localDescription();
    EXPECT_EQ(local->type, QStringLiteral("answer"));
    EXPECT_TRUE(local->sdp.contains(QStringLiteral("a=candidate:")));
    // This machine's browser decodes H.264 and the encoder is installed.
    EXPECT_TRUE(local->sdp.contains(QStringLiteral("H264/90000")));
    ASSERT_FALSE(agent.candidates.isEmpty()); // the lines below read the list's ends
    EXPECT_TRUE(agent.candidates.last().isEmpty()) << "gathering ends with an empty candidate";
    EXPECT_TRUE(agent.candidates.first().contains(QStringLiteral(" typ ")));

    EXPECT_EQ(controller->waitForFrames(5), QSize(1920, 1080));
    EXPECT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("connected")); }, 10s));
    EXPECT_EQ(controller->connectionState(), QStringLiteral("connected"));
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());

    // A change on the screen reaches the picture.
    client->addWindow(0, 0, 1920, 1080, kBlue);
    EXPECT_TRUE(controller->waitForColour(960, 540, kBlue).has_value());
}

TEST_F(WebRtcEngineTest, SendsH264WhenTheBrowserCanDecodeItAndVp8Otherwise)
{
    startX(false);
    client->addWindow(0, 0, 1920, 1080, kRed);
    startBrowser();
    const struct {
        const char* name;
        std::function<QString(QString)> editOffer;
        const char* codec;
    } cases[] = {
        {"H.264 offered", {}, "H264/90000"},
        {"H.264 not offered", [](QString offer) { return withoutFormats(offer, isH264); }, "VP8/90000"},
        // The picture then repeats for a while after each change, so the browser does not hold
        // the next change back.
        {"H.264 offered, frames on arrival not offered",
         [](QString offer) { return withoutExtension(offer, QLatin1String(kPlayoutDelay)); }, "H264/90000"},
        {"H.264 only in profiles this encoder does not make (high 4:4:4)",
         [](QString offer) {
             return offer.replace(QRegularExpression(QStringLiteral("profile-level-id=[0-9a-fA-F]{6}")),
                                  QStringLiteral("profile-level-id=f4001f"));
         },
         "VP8/90000"},
        {"H.264 only in single-NAL mode",
         [](QString offer) {
             return withoutFormats(offer, [](const QString& rtpmap, const QString& fmtp) {
                 return isH264(rtpmap, fmtp) && !fmtp.contains(QLatin1String("packetization-mode=0"));
             });
         },
         "VP8/90000"},
    };
    std::uint32_t colour = kRed;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        negotiate(QStringLiteral("screen:0"), 1.0, Json{{"iceServers", Json::array()}}, c.editOffer);
        const QString answer = agent.pc->localDescription()->sdp;
        EXPECT_TRUE(answer.contains(QLatin1String(c.codec))) << answer.toStdString();
        EXPECT_NE(answer.contains(QLatin1String("H264/90000")), answer.contains(QLatin1String("VP8/90000")));
        // Frames are shown on arrival whenever the browser offers it: the answer names the
        // extension with the offer's id.
        EXPECT_EQ(extensionId(answer, kPlayoutDelay), extensionId(agent.offer, kPlayoutDelay));
        // The browser decodes what is sent: the picture and its next change arrive.
        EXPECT_EQ(controller->waitForFrames(1), QSize(1920, 1080));
        EXPECT_TRUE(controller->waitForColour(960, 540, colour).has_value());
        colour = colour == kRed ? kBlue : kRed;
        client->addWindow(0, 0, 1920, 1080, colour);
        EXPECT_TRUE(controller->waitForColour(960, 540, colour).has_value());
        run(agent.pc->close());
        agent = {};
    }
}

TEST_F(WebRtcEngineTest, AStillScreenIsNotEncodedUntilItChangesAndStillHealsWithKeyFrames)
{
    startX(false);
    client->addWindow(0, 0, 1920, 1080, kRed);
    startBrowser();
    stopMoving();
    negotiate();
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());
    ASSERT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("connected")); }, 10s));

    // Nothing moves: once the source has stopped repeating the last change (it does for a few
    // seconds), at most the periodic repeat is encoded.
    int last = outbound("framesEncoded");
    EXPECT_TRUE(waitUntil(
        [&] {
            test::spin(1000ms);
            const int now = outbound("framesEncoded");
            return std::exchange(last, now) == now;
        },
        20s));
    const int before = outbound("framesEncoded");
    test::spin(2000ms);
    EXPECT_LE(outbound("framesEncoded") - before, 1);

    // The repeat is a key frame, so a picture a lost packet broke heals without any change.
    const int keyFrames = outbound("keyFramesEncoded");
    EXPECT_TRUE(waitUntil([&] { return outbound("keyFramesEncoded") > keyFrames; }, 10s));

    // The next change arrives.
    client->addWindow(0, 0, 1920, 1080, kGreen);
    EXPECT_TRUE(controller->waitForColour(960, 540, kGreen).has_value());
}

TEST_F(WebRtcEngineTest, AStillVp8ScreenSendsItsLastKeyFrameAgainInsteadOfEncodingItAgain)
{
    startX(false);
    client->addWindow(0, 0, 1920, 1080, kRed);
    startBrowser();
    stopMoving();
    negotiate(QStringLiteral("screen:0"), 1.0, Json{{"iceServers", Json::array()}},
              [](const QString& offer) { return withoutFormats(offer, isH264); });
    ASSERT_TRUE(agent.pc->localDescription()->sdp.contains(QStringLiteral("VP8/90000")));
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());

    // Nothing moves: after one key frame of the unchanged picture, the periodic ones are that key
    // frame sent again, and the browser decodes them.
    const auto keyFramesDecoded = [&] { return controller->inboundVideo().value("keyFramesDecoded", 0); };
    const int decodedBefore = keyFramesDecoded();
    EXPECT_TRUE(waitUntil([&] { return outbound("keyFramesResent") >= 1; }, 20s));
    // Key frames are 3 s apart; the browser's statistics trail them, and a loaded machine drifts
    // the period: the second is waited for over three periods, as an event, not timed.
    EXPECT_TRUE(waitUntil([&] { return keyFramesDecoded() >= decodedBefore + 2; }, 10s));
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());

    // The stream goes on from there: a change of part of the screen arrives, the rest stays.
    client->addWindow(0, 0, 400, 300, kGreen);
    EXPECT_TRUE(controller->waitForColour(200, 150, kGreen).has_value());
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());
}

TEST_F(WebRtcEngineTest, DivisorFrameRateAndSendingChangeWhileStreaming)
{
    startX(false);
    startBrowser();
    negotiate(QStringLiteral("screen:0"), 2.0);
    EXPECT_EQ(controller->waitForFrames(3), QSize(960, 540));

    setParameters(1.0);
    EXPECT_TRUE(controller->waitForFrameSize(QSize(1920, 1080)));

    // A cap of 5 frames a second: at most about 5 frames a second are encoded. A loaded machine
    // only encodes fewer, so the window bounds the count from above; that frames still flow is
    // waited for, not timed. The 30 fps frames already queued (at most 3) may still come.
    const auto encoded = [&] { return outbound("framesEncoded"); };
    setParameters(1.0, 5.0);
    const int before = encoded();
    test::spin(2000ms);
    EXPECT_LE(encoded() - before, 10 + 3 + 1);
    EXPECT_TRUE(waitUntil([&] { return encoded() >= before + 3; }, 15s));

    // Inactive: nothing is encoded any more (but the one frame inside the encoder as the valve
    // closed); active again: frames flow.
    SenderParameters p = agent.sender->parameters();
    p.encodings.front().active = false;
    run(agent.sender->setParameters(p));
    const int stopped = encoded();
    test::spin(1000ms);
    EXPECT_LE(encoded() - stopped, 1);
    p.encodings.front().active = true;
    run(agent.sender->setParameters(p));
    EXPECT_TRUE(waitUntil([&] { return encoded() > stopped; }, 5s));
}

TEST_F(WebRtcEngineTest, SwitchesToTheSecondDisplayWithoutRenegotiation)
{
    startX(true);
    client->addWindow(0, 0, 1920, 1080, kGreen);
    client->addWindow(1920, 0, 1920, 1080, kRed);
    startBrowser();

    const std::vector<ScreenSource> sources = run(engine->screenSources());
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].id, QStringLiteral("screen:0"));
    EXPECT_EQ(sources[1].id, QStringLiteral("screen:1"));
    EXPECT_EQ(sources[1].name, QStringLiteral("Display 2 (1920x1080)"));

    negotiate(QStringLiteral("screen:0"));
    EXPECT_EQ(controller->waitForFrames(3), QSize(1920, 1080));
    EXPECT_TRUE(controller->waitForColour(960, 540, kGreen).has_value());
    const QString answerBefore = agent.pc->localDescription()->sdp;
    const auto captureStarts = [&] {
        return report(run(agent.pc->stats()), "media-source").value_or(Json::object()).value("captureStarts", 0);
    };
    EXPECT_EQ(captureStarts(), 1);

    const MediaStreamPtr second = run(engine->screenMedia(videoOf(QStringLiteral("screen:1"))));
    run(agent.sender->replaceTrack(second->videoTracks().at(0)));
    EXPECT_EQ(agent.sender->track(), second->videoTracks().at(0));
    agent.stream->dispose();
    // A new track is a new capture: the screen source starts afresh, and its picture flows.
    EXPECT_TRUE(waitUntil([&] { return captureStarts() == 2; }, 10s));
    EXPECT_TRUE(controller->waitForColour(960, 540, kRed).has_value());
    EXPECT_EQ(controller->waitForFrames(1), QSize(1920, 1080));
    EXPECT_EQ(agent.pc->localDescription()->sdp, answerBefore);
    EXPECT_EQ(controller->connectionState(), QStringLiteral("connected"));
}

TEST_F(WebRtcEngineTest, DeliversTextAndBinaryMessagesFromTheBrowsersChannel)
{
    startX(false);
    startBrowser();
    negotiate();
    controller->waitForChannelOpen();
    controller->sendText(QStringLiteral("{\"t\":\"click\",\"x\":5}"));
    controller->sendBinary(QByteArray("\x01\x02\xff", 3));
    controller->sendText(QStringLiteral("한글"));
    ASSERT_TRUE(waitUntil([&] { return agent.messages.size() == 3; }, 10s));
    ASSERT_TRUE(agent.channel);
    EXPECT_EQ(agent.channel->label(), QStringLiteral("input"));
    EXPECT_EQ(agent.messages[0], std::make_pair(QByteArray("{\"t\":\"click\",\"x\":5}"), false));
    EXPECT_EQ(agent.messages[1], std::make_pair(QByteArray("\x01\x02\xff", 3), true));
    EXPECT_EQ(agent.messages[2], std::make_pair(QStringLiteral("한글").toUtf8(), false));

    // Closing the channel tells the browser at once.
    agent.channel->close();
    EXPECT_TRUE(waitUntil([&] { return controller->channelState() == QLatin1String("closed"); }, 10s));
}

TEST_F(WebRtcEngineTest, StatisticsCarryTheMembersTheSessionReads)
{
    startX(false);
    startBrowser();
    negotiate();
    controller->waitForFrames(10);
    std::vector<Json> reports;
    // remote-inbound-rtp comes with the browser's first receiver report, about a second in.
    ASSERT_TRUE(waitUntil(
        [&] {
            reports = run(agent.pc->stats());
            return report(reports, "remote-inbound-rtp").has_value();
        },
        15s));
    const Json source = report(reports, "media-source").value();
    EXPECT_EQ(source.value("kind", ""), "video");
    EXPECT_EQ(source.value("width", 0), 1920);
    EXPECT_EQ(source.value("height", 0), 1080);
    const Json outbound = report(reports, "outbound-rtp").value();
    EXPECT_EQ(outbound.value("kind", ""), "video");
    EXPECT_GT(outbound.value("framesEncoded", 0), 5);
    EXPECT_EQ(outbound.value("frameWidth", 0), 1920);
    EXPECT_EQ(outbound.value("frameHeight", 0), 1080);
    EXPECT_TRUE(outbound.contains("qualityLimitationReason"));
    const Json remote = report(reports, "remote-inbound-rtp").value();
    EXPECT_TRUE(remote.contains("packetsLost"));
    EXPECT_TRUE(remote.contains("roundTripTime"));
    const Json pair = report(reports, "candidate-pair").value();
    EXPECT_EQ(pair.value("nominated", false), true);
    EXPECT_TRUE(pair.contains("currentRoundTripTime"));
}

TEST_F(WebRtcEngineTest, ReportsAKilledBrowserAndClosesAfterIt)
{
    // The silence limit runs at a fifth of its length.
    AgentClock::instance().setDelayScale(0.2);
    startX(false);
    startBrowser();
    negotiate();
    controller->waitForFrames(3);
    ASSERT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("connected")); }, 10s));
    // A live browser is not mistaken for a dead one.
    test::spin(8s);
    EXPECT_FALSE(agent.reached(QStringLiteral("failed")));

    browser->kill();
    EXPECT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("failed")); }, 20s));
    ASSERT_GE(agent.iceStates.size(), 2);
    EXPECT_EQ(agent.iceStates.mid(agent.iceStates.size() - 2),
              (QStringList{QStringLiteral("disconnected"), QStringLiteral("failed")}));
    run(agent.pc->close());
    run(agent.pc->close());
    EXPECT_FALSE(agent.pc->localDescription().has_value());
}

TEST_F(WebRtcEngineTest, ReportsABrowserThatClosedItsConnection)
{
    startX(false);
    startBrowser();
    negotiate();
    controller->waitForChannelOpen();
    ASSERT_TRUE(waitUntil([&] { return agent.channel != nullptr; }, 10s));
    controller->close();
    EXPECT_TRUE(waitUntil([&] { return agent.reached(QStringLiteral("failed")); }, 10s));
}

std::int64_t residentKb()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Live GStreamer objects as the leaks tracer counts them, or -1 without the tracer.
int liveGstObjects()
{
    GList* tracers = gst_tracing_get_active_tracers();
    int count = -1;
    for (GList* t = tracers; t; t = t->next) {
        if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") != 0)
            continue;
        GstStructure* live = nullptr;
        g_signal_emit_by_name(t->data, "get-live-objects", &live);
        // Not freed: the 1.22 tracer puts objects in the list without taking references, and
        // freeing it would release the objects themselves. Held to the end of the process instead
        // of dropped, so the leak checker sees it kept on purpose (a holder never destroyed: the
        // checker runs after static destructors).
        static auto* keptAnswers = new std::vector<GstStructure*>;
        if (live) {
            keptAnswers->push_back(live);
            count = static_cast<int>(gst_value_list_get_size(gst_structure_get_value(live, "live-objects-list")));
        }
    }
    g_list_free_full(tracers, gst_object_unref);
    return count;
}

TEST_F(WebRtcEngineTest, OfferAndCloseCyclesLeaveNothingBehind)
{
    // The tracer counts only when it is there before GStreamer starts (under CTest every test runs
    // in a process of its own).
    if (!gst_is_initialized())
        qputenv("GST_TRACERS", "leaks");
    startX(false);
    startBrowser();
    constexpr int kCycles = 22;
    [[maybe_unused]] std::int64_t rssAfterWarmUp = 0;
    int objectsAfterWarmUp = 0;
    for (int cycle = 1; cycle <= kCycles; ++cycle) {
        SCOPED_TRACE(cycle);
        negotiate();
        controller->waitForFrames(1);
        run(agent.pc->close());
        agent = {};
        if (cycle == 2) {
            rssAfterWarmUp = residentKb();
            objectsAfterWarmUp = liveGstObjects();
        }
    }
    const int objects = liveGstObjects();
    if (objectsAfterWarmUp >= 0) {
        EXPECT_LE(objects, objectsAfterWarmUp + 10) << "GStreamer objects after " << kCycles << " sessions";
    }
#ifndef __SANITIZE_ADDRESS__
    // Under AddressSanitizer freed blocks wait in its quarantine (up to 256 MB), so the resident
    // size says nothing there; the object count above still does.
    EXPECT_LE(residentKb(), rssAfterWarmUp + 40 * 1024) << "resident kB after " << kCycles << " sessions";
#endif
}

TEST_F(WebRtcEngineTest, RefusesWhatItCannotDoCleanly)
{
    startX(false);
    const PeerConnectionPtr pc = run(engine->createPeerConnection(Json{{"iceServers", Json::array()}}));
    const MediaStreamPtr stream = run(engine->screenMedia(Json{{"video", true}}));
    const RtpSenderPtr sender = run(pc->addTrack(stream->videoTracks().at(0), stream));
    const QString dataOnlyOffer = QStringLiteral("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
                                                 "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\n"
                                                 "c=IN IP4 0.0.0.0\r\na=mid:0\r\na=sctp-port:5000\r\n");
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"text that is no SDP",
         [&] {
             run(pc->setRemoteDescription({QStringLiteral("hello"), "offer"}));
         }},
        {"SDP without media",
         [&] {
             run(pc->setRemoteDescription({QStringLiteral("v=0\r\ns=-\r\n"), "offer"}));
         }},
        {"unknown type",
         [&] {
             run(pc->setRemoteDescription({dataOnlyOffer, QStringLiteral("pranswer")}));
         }},
        {"offer without VP8 video for the screen",
         [&] {
             run(pc->setRemoteDescription({dataOnlyOffer, "offer"}));
         }},
        {"unknown source", [&] { run(engine->screenMedia(videoOf(QStringLiteral("screen:7")))); }},
        {"no video asked",
         [&] {
             run(engine->screenMedia(Json{{"audio", true}}));
         }},
        {"divisor below 1",
         [&] {
             SenderParameters p = sender->parameters();
             p.encodings.front().scaleResolutionDownBy = 0.5;
             run(sender->setParameters(p));
         }},
        {"two encodings",
         [&] {
             SenderParameters p = sender->parameters();
             p.encodings.push_back(Encoding{});
             run(sender->setParameters(p));
         }},
        {"a second track", [&] { run(pc->addTrack(stream->videoTracks().at(0), stream)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(c.call(), AgentError);
    }
    run(pc->close());
    EXPECT_THROW(run(pc->createAnswer()), AgentError);
}

TEST_F(WebRtcEngineTest, WithoutALiveScreenThereIsNothingToCapture)
{
    SystemChannel headless;
    const std::unique_ptr<Engine> bare = createGstEngine(headless, nullptr);
    EXPECT_TRUE(run(bare->screenSources()).empty());
    EXPECT_THROW(run(bare->screenMedia(Json{{"video", true}})), AgentError);
}

TEST_F(WebRtcEngineTest, WithoutTheHostsListTheWholeDesktopIsOneSource)
{
    startX(false);
    SystemChannel headless;
    const std::unique_ptr<Engine> bare = createGstEngine(headless, host->liveScreen());
    const std::vector<ScreenSource> sources = run(bare->screenSources());
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].id, QStringLiteral("screen:0"));
    EXPECT_EQ(run(bare->screenMedia(Json{{"video", true}}))->videoTracks().size(), 1u);
}

} // namespace
