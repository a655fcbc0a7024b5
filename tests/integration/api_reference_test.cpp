// The technician's reference (docs/lan-api.md) against the code it describes: a command type or a
// setting added on one side only fails here.
#include "channel/system_channel.h"
#include "app/remote_agent.h"
#include "test_support.h"
#include "commands/dispatcher.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

QString readSource(const QString& relative)
{
    QFile file(QStringLiteral(LUMIVO_SOURCE_DIR "/") + relative);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The backticked names in the first column of the table under `heading`.
QSet<QString> firstColumn(const QString& page, const QString& heading)
{
    QSet<QString> names;
    const qsizetype start = page.indexOf(QStringLiteral("\n## ") + heading + u'\n');
    if (start < 0)
        return names;
    const qsizetype end = page.indexOf(QStringLiteral("\n## "), start + 1);
    static const QRegularExpression row(QStringLiteral("^\\| `([^`]+)` \\|"), QRegularExpression::MultilineOption);
    const QString section = page.mid(start, end < 0 ? -1 : end - start);
    for (auto it = row.globalMatch(section); it.hasNext();)
        names.insert(it.next().captured(1));
    return names;
}

QStringList sorted(const QSet<QString>& set)
{
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

} // namespace

TEST(ApiReference, ListsExactlyTheDispatchersCommandTypes)
{
    const QString page = readSource(QStringLiteral("docs/lan-api.md"));
    ASSERT_FALSE(page.isEmpty());
    test::TempHome home;
    SystemChannel channel;
    RemoteAgent agent(channel);
    const QStringList types = agent.dispatcher().commandTypes();
    const QSet<QString> inCode(types.begin(), types.end());
    const QSet<QString> inPage = firstColumn(page, QStringLiteral("Command types"));
    EXPECT_EQ(sorted(inCode - inPage), QStringList()) << "in the dispatcher, missing from docs/lan-api.md";
    EXPECT_EQ(sorted(inPage - inCode), QStringList()) << "in docs/lan-api.md, unknown to the dispatcher";
}

TEST(ApiReference, ListsEverySettingTheAgentReads)
{
    const QString page = readSource(QStringLiteral("docs/lan-api.md"));
    QSet<QString> inCode;
    static const QRegularExpression key(QStringLiteral("\"(CMS_AGENT_[A-Z_]+)\""));
    QDirIterator files(QStringLiteral(LUMIVO_SOURCE_DIR "/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (auto it = key.globalMatch(text); it.hasNext();)
            inCode.insert(it.next().captured(1));
    }
    ASSERT_FALSE(inCode.isEmpty());
    const QSet<QString> inPage = firstColumn(page, QStringLiteral("Settings (`CMS_AGENT_*`)"));
    EXPECT_EQ(sorted(inCode - inPage), QStringList()) << "read by the agent, missing from docs/lan-api.md";
    EXPECT_EQ(sorted(inPage - inCode), QStringList()) << "in docs/lan-api.md, read nowhere";
}
