// Input, clipboard and file commands through the dispatcher, with a scripted host.
#include "base/input_limits.h"
#include "base/errors.h"
#include "app/remote_agent.h"
#include "commands/dispatcher.h"
#include "remote/clipboard.h"
#include "remote/control_gate.h"
#include "remote/file_transfer.h"
#include "remote/remote_input.h"
#include "remote/system_clipboard.h"
#include "scripted_host.h"
#include "test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lumivo;
using lumivo::test::ScriptedHost;
using lumivo::test::TempHome;

namespace {

class RemoteCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        home.writeConfig(R"({"CMS_AGENT_UPDATE_MANIFEST_URL":""})");
        channel.setHostHandler(&host);
        agent = std::make_unique<RemoteAgent>(channel);
        agent->reloadConfig();
    }
    Json run(const QString& type, const Json& payload) { return test::run(agent->dispatcher().executeCommand(type, payload)); }
    QString failure(const QString& type, const Json& payload)
    {
        try {
            run(type, payload);
            return {};
        } catch (const std::exception& error) {
            return errorText(error);
        }
    }

    TempHome home;
    ScriptedHost host;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
};

} // namespace

TEST_F(RemoteCommandsTest, InputGoesToTheHostWithItsKind)
{
    host.on("input", Json{{"ok", true}});
    EXPECT_EQ(run("input.key.down", {{"key", "a"}, {"kind", "ignored?"}}).dump(), R"({"ok":true})");
    ASSERT_EQ(host.calls.last().first, "input");
    // The payload's own "kind" replaces the one from the type.
    EXPECT_EQ(host.calls.last().second.dump(), R"({"kind":"ignored?","key":"a"})");
    EXPECT_EQ(agent->history().first().message, u"입력 명령: input.key.down");
    EXPECT_EQ(agent->history().at(1).message, u"원격 활동 감지: relay/poll: input.key.down");

    run("input.hotkey", {{"keys", {"ctrl", " ", "c"}}});
    EXPECT_EQ(host.calls.last().second.dump(), R"({"kind":"hotkey","keys":["ctrl"," ","c"]})");
    EXPECT_EQ(agent->gate().bannerNotice(), std::optional<QString>(QStringLiteral("단축키: Ctrl + C")));

    const std::pair<Json, const char*> refusals[] = {
        {Json{{"ok", false}, {"error", "접근성 권한이 없습니다"}}, "Bad state: 접근성 권한이 없습니다"},
        {Json{{"ok", false}}, "Bad state: input failed"},
    };
    for (const auto& [answer, text] : refusals) {
        host.on("input", answer);
        EXPECT_EQ(failure("input.click", {{"x", 1}}), QString::fromUtf8(text));
    }
    EXPECT_EQ(failure("input.hotkey", {{"keys", "ctrl+c"}}), u"TypeError: \"keys\" must be a list");

    ScriptedHost none;
    channel.setHostHandler(&none);
    EXPECT_TRUE(failure("input.click", Json::object()).startsWith(u"MissingPluginException("));
}

TEST_F(RemoteCommandsTest, HotkeyLabels)
{
    const std::pair<const char*, const char*> labels[] = {
        {"ctrl", "Ctrl"}, {"Control", "Ctrl"}, {"alt", "Alt"}, {"SHIFT", "Shift"}, {"cmd", "Win"}, {"meta", "Win"},
        {"del", "Del"}, {"return", "Enter"}, {"tab", "Tab"}, {"escape", "Esc"}, {"v", "V"}, {"command", "Command"},
        {"f5", "F5"}, {"pageDown", "PageDown"}};
    for (const auto& [name, label] : labels)
        EXPECT_EQ(hotkeyLabel(QString::fromUtf8(name)), QString::fromUtf8(label)) << name;
}

TEST_F(RemoteCommandsTest, ClipboardBothWays)
{
    host.on("input", Json{{"ok", true}});
    EXPECT_EQ(failure("clipboard.get", Json::object()), u"control_inactive");

    const Json set = run("clipboard.set", {{"text", "안녕 hello"}, {"paste", true}});
    EXPECT_EQ(set["length"], 8);
    EXPECT_EQ(set["pasted"], true);
    EXPECT_EQ(set["signature"], clipSignature(QStringLiteral("안녕 hello")).toStdString());
    EXPECT_EQ(host.calls.last().second.dump(), R"({"kind":"hotkey","keys":["ctrl","v"]})");
    EXPECT_EQ(agent->history().first().message, u"클립보드 수신: 8자 + 붙여넣기");

    const Json got = run("clipboard.get", Json::object());
    EXPECT_EQ(got["text"], "안녕 hello");
    EXPECT_EQ(got["changed"], true);
    const Json known = run("clipboard.get", {{"known", got["signature"]}});
    EXPECT_EQ(known["changed"], false);
    EXPECT_FALSE(known.contains("text"));

    const QString longText(150000, QLatin1Char('x'));
    run("clipboard.set", {{"text", longText.toStdString()}});
    const Json cut = run("clipboard.get", Json::object());
    EXPECT_EQ(cut["length"], 150000);
    EXPECT_EQ(cut["truncated"], true);
    EXPECT_EQ(cut["text"].get<std::string>().size(), 100000u);
    EXPECT_EQ(cut["signature"], clipSignature(longText.left(100000)).toStdString());

    EXPECT_EQ(failure("clipboard.set", {{"text", ""}}), u"empty text");
    // The signature is the same text every time, also in another process.
    EXPECT_EQ(clipSignature(QStringLiteral("abc")), u"3.1a47e90b");
}

// The desktop's clipboard the host hands over (under Wayland) serves instead of the toolkit's, and
// a compositor without clipboard control makes both commands say why.
TEST_F(RemoteCommandsTest, ClipboardGoesThroughTheHostsClipboardWhenOneIsGiven)
{
    struct HostClipboard : SystemClipboard {
        QString reason;
        QString held = QStringLiteral("from the desk");
        QString unavailableReason() const override { return reason; }
        std::optional<QString> text() override { return held; }
        bool setText(const QString& text) override
        {
            held = text;
            return true;
        }
    };
    const auto host = std::make_shared<HostClipboard>();
    agent->clipboard().setSystemClipboard(host);
    run("clipboard.set", {{"text", "원격 text"}});
    EXPECT_EQ(host->held, u"원격 text");
    host->held = QStringLiteral("from the desk");
    EXPECT_EQ(run("clipboard.get", Json::object())["text"], "from the desk");

    host->reason = QStringLiteral("clipboard unavailable: no clipboard control");
    EXPECT_EQ(failure("clipboard.get", Json::object()), host->reason);
    EXPECT_EQ(failure("clipboard.set", {{"text", "x"}}), host->reason);
}

TEST_F(RemoteCommandsTest, ChunkedTransferIsByteExact)
{
    QByteArray original(50 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(original.data()), original.size() / 4);

    const qsizetype chunk = 4 * 1024 * 1024;
    for (qsizetype offset = 0; offset < original.size(); offset += chunk) {
        const QByteArray part = original.mid(offset, chunk);
        const bool last = offset + chunk >= original.size();
        const Json answer = run("files.write", {{"name", "clip.bin"}, {"offset", offset}, {"data", part.toBase64().toStdString()},
                                                {"last", last}});
        EXPECT_EQ(answer["written"], part.size());
    }
    EXPECT_EQ(agent->history().first().message, u"파일 수신 완료: clip.bin (52428800B)");
    EXPECT_EQ(agent->gate().bannerNotice(), std::optional<QString>(QStringLiteral("파일 수신: clip.bin")));

    QByteArray back;
    for (qint64 offset = 0;;) {
        const Json answer = run("files.read", {{"name", "clip.bin"}, {"offset", offset}, {"length", 3 * 1024 * 1024}});
        back += QByteArray::fromBase64(QByteArray::fromStdString(answer["data"].get<std::string>()));
        offset += 3 * 1024 * 1024;
        if (answer["eof"].get<bool>())
            break;
        ASSERT_LT(offset, original.size() + 3 * 1024 * 1024);
    }
    EXPECT_EQ(QCryptographicHash::hash(back, QCryptographicHash::Sha256),
              QCryptographicHash::hash(original, QCryptographicHash::Sha256));

    // A chunk asked larger than a LAN body could carry back is cut to what fits, and is not the end.
    const Json capped = run("files.read", {{"name", "clip.bin"}, {"length", 1024LL * 1024 * 1024}});
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(capped["data"].get<std::string>())).size(),
              limits::maxFileReadBytes);
    EXPECT_EQ(capped["eof"], false);

    // Offset 0 replaces; reading past the end is empty and at its end.
    run("files.write", {{"name", "clip.bin"}, {"offset", 0}, {"data", "aGk="}});
    const Json tail = run("files.read", {{"name", "clip.bin"}, {"offset", 99}});
    EXPECT_EQ(tail.dump(), R"({"name":"clip.bin","size":2,"offset":99,"data":"","eof":true})");

    const Json list = run("files.list", Json::object());
    EXPECT_EQ(list["folder"], (home.path() + "/Downloads/Lumivo").toStdString());
    ASSERT_EQ(list["files"].size(), 1u);
    EXPECT_EQ(list["files"][0]["name"], "clip.bin");
    EXPECT_EQ(run("files.delete", {{"name", "clip.bin"}}).dump(), R"({"name":"clip.bin","deleted":true})");
    EXPECT_EQ(failure("files.read", {{"name", "clip.bin"}}), u"file not found: clip.bin");
    EXPECT_EQ(failure("files.write", {{"name", "x"}, {"data", "@@not base64@@"}}), u"FormatException: invalid Base64 data");
}

TEST_F(RemoteCommandsTest, NamesAndLinksCannotLeaveTheFolder)
{
    const std::pair<Json, std::optional<QString>> names[] = {
        {"..", std::nullopt}, {"a..b", std::nullopt}, {"dir/", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {Json(), std::nullopt}, {".", std::nullopt}, {"C:\\Users\\x\\report.pdf", QStringLiteral("report.pdf")},
        {"../../etc/passwd", QStringLiteral("passwd")}, {"a/b/c.txt", QStringLiteral("c.txt")}, {" name.txt ", QStringLiteral("name.txt")},
        {"a\nb.txt", std::nullopt}, {"a\x1b[31mb.txt", std::nullopt}, {"tab\there", std::nullopt},
        {"del\x7f.txt", std::nullopt}, {"c1\u0085.txt", std::nullopt}, {"한글 파일.txt", QStringLiteral("한글 파일.txt")}};
    for (const auto& [value, expected] : names)
        EXPECT_EQ(safeFileName(value), expected) << value.dump();
    EXPECT_EQ(failure("files.read", {{"name", ".."}}), u"invalid file name");
    EXPECT_EQ(failure("files.write", {{"name", "fake\n[ok] entry"}, {"data", "eA=="}}), u"invalid file name");
    EXPECT_FALSE(QFile::exists(transferDir() + "/fake\n[ok] entry"));

    // A link inside the folder pointing outside it is neither read nor written through; deleting
    // it removes the link and leaves what it points at.
    QFile outside(home.path() + "/secret.txt");
    outside.open(QIODevice::WriteOnly);
    outside.write("secret");
    outside.close();
    ASSERT_TRUE(QFile::link(outside.fileName(), transferDir() + "/link.txt"));
    EXPECT_EQ(failure("files.read", {{"name", "link.txt"}}), u"refusing to follow a link: link.txt");
    EXPECT_EQ(failure("files.write", {{"name", "link.txt"}, {"data", "eA=="}}), u"refusing to follow a link: link.txt");
    QFile check(outside.fileName());
    check.open(QIODevice::ReadOnly);
    EXPECT_EQ(check.readAll(), "secret");
    EXPECT_TRUE(run("files.list", Json::object())["files"].empty());

    EXPECT_EQ(run("files.delete", {{"name", "link.txt"}}), Json({{"name", "link.txt"}, {"deleted", true}}));
    EXPECT_FALSE(QFileInfo(transferDir() + "/link.txt").isSymLink());
    EXPECT_TRUE(QFile::exists(outside.fileName()));
    // A link to a folder goes the same way; the folder and its files stay.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/kept"));
    ASSERT_TRUE(QFile::link(home.path() + "/kept", transferDir() + "/folder-link"));
    EXPECT_EQ(run("files.delete", {{"name", "folder-link"}})["deleted"], true);
    EXPECT_FALSE(QFileInfo(transferDir() + "/folder-link").isSymLink());
    EXPECT_TRUE(QFileInfo(home.path() + "/kept").isDir());
}

// A FIFO in the folder is neither opened in a way that waits for its other end (that would hold
// the event loop) nor read, written or listed; its writer-side open fails at once without a reader.
TEST_F(RemoteCommandsTest, OnlyRegularFilesAreTransferred)
{
    const QByteArray fifo = QFile::encodeName(transferDir() + "/pipe");
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    EXPECT_EQ(failure("files.read", {{"name", "pipe"}}), u"not a regular file: pipe");
    EXPECT_EQ(failure("files.write", {{"name", "pipe"}, {"data", "eA=="}}), u"not a regular file: pipe");

    // With a reader on the other end, a write would go into the pipe.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(failure("files.write", {{"name", "pipe"}, {"data", "eA=="}, {"offset", 5}}), u"not a regular file: pipe");
    char byte = 0;
    EXPECT_LE(::read(reader, &byte, 1), 0);
    ::close(reader);

    EXPECT_TRUE(run("files.list", Json::object())["files"].empty());
    EXPECT_EQ(run("files.delete", {{"name", "pipe"}})["deleted"], true);
}
