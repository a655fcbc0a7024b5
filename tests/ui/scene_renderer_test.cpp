// The on-site scene is drawn in software: no OpenGL driver in the process (it would stay bound to
// the display connection after the scene is given back), and Qt's Material file dialog, which the
// software renderer drew without its background and with a row's ripple spilling over the page,
// drawn whole.
#include "ui_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMetaObject>
#include <QSGRendererInterface>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

// The first object under root that inherits className.
QObject* findInheriting(QObject* root, const char* className)
{
    return findFirst(root, [className](QObject* object) { return object->inherits(className); });
}

// Every text shown under root (items with a "text" property).
void collectTexts(QObject* root, QStringList& texts)
{
    findFirst(root, [&texts](QObject* object) {
        if (const QVariant text = object->property("text");
            text.userType() == QMetaType::QString && !text.toString().isEmpty())
            texts << text.toString();
        return false;
    });
}

int channelDistance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST(SceneRenderer, DrawsInSoftwareWithoutLoadingAnOpenGlDriver)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    EXPECT_EQ(h.window()->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libLLVM") || mapped.contains("/dri/")) << "an OpenGL driver was loaded";
}

TEST(SceneRenderer, QtsFileDialogIsDrawnWholeAndNothingSpillsOutOfIt)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    h.agent->openSettings();
    ASSERT_TRUE(h.waitForFrame());
    const QImage before = h.window()->grabWindow();

    // A folder with a few programs for the dialog's list.
    const QString folder = h.home.path() + QStringLiteral("/programs");
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const char* name : {"player", "guide", "signage"}) {
        QFile program(folder + "/" + name);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    }
    QObject* fileDialog = h.find(QStringLiteral("programFileDialog"));
    ASSERT_TRUE(fileDialog);
    fileDialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
    QObject* page = h.find(QStringLiteral("agentSettingsPage"));
    ASSERT_TRUE(page);
    QMetaObject::invokeMethod(page, "openProgramDialog");
    QObject* dialog = nullptr;
    QObject* list = nullptr;
    // Opened (its entry transition over) and showing the programs.
    ASSERT_TRUE(waitUntil([&] {
        dialog = findInheriting(h.window(), "QQuickFileDialogImpl");
        list = dialog ? findNamed(dialog, QStringLiteral("fileDialogListView")) : nullptr;
        return list && dialog->property("opened").toBool() && list->property("count").toInt() > 0;
    }));
    ASSERT_TRUE(h.waitForFrame());
    const QImage after = h.window()->grabWindow();

    // The raised dialog is drawn with its stand-in for the elevation shadow: an outline just under
    // its bottom edge, darker than the page was there. (Its background is the page's own colour,
    // so the background itself shows only in the screen tool's pictures.)
    auto* background = dialog->property("background").value<QQuickItem*>();
    ASSERT_TRUE(background);
    const QPoint under = background->mapToScene(QPointF(background->width() / 2, background->height() + 1)).toPoint();
    EXPECT_LT(after.pixelColor(under).lightness(), before.pixelColor(under).lightness() - 4)
        << "nothing drawn under the dialog at " << under.x() << "," << under.y();

    // Left of the dialog the page stays as it was: no ripple or shadow spills over it.
    const int left = int(background->mapToScene(QPointF(0, 0)).x()) - 8;
    ASSERT_GT(left, 0);
    int changed = 0;
    for (int y = 0; y < after.height(); ++y) {
        for (int x = 0; x < left; ++x)
            changed += channelDistance(after.pixelColor(x, y), before.pixelColor(x, y)) > 8;
    }
    EXPECT_EQ(changed, 0);
    // Closed and the page drawn again: the dialog's textures are freed at that frame, not left to
    // the scene graph's shutdown, which would lose them.
    QMetaObject::invokeMethod(dialog, "close");
    ASSERT_TRUE(waitUntil([dialog] { return !dialog->property("visible").toBool(); }));
    ASSERT_TRUE(h.waitForFrame());
}

TEST(SceneRenderer, QtsFileDialogSpeaksTheAgentsLanguage)
{
    const struct {
        const char* lang;
        QString open, cancel;
        QStringList timeWords; // one of them is in a file's short modification time
    } cases[] = {
        {"ko", QStringLiteral("열기"), QStringLiteral("취소"), {QStringLiteral("오전"), QStringLiteral("오후")}},
        {"en", QStringLiteral("Open"), QStringLiteral("Cancel"), {QStringLiteral("AM"), QStringLiteral("PM")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        UiHarness h(QByteArray(kPairedConfig).replace(R"("CMS_AGENT_LANG": "ko")",
                                                      QByteArray(R"("CMS_AGENT_LANG": ")") + c.lang + '"'));
        ASSERT_TRUE(h.mount());
        h.agent->openSettings();
        ASSERT_TRUE(h.waitForFrame());
        const QString folder = h.home.path() + QStringLiteral("/programs");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile program(folder + QStringLiteral("/player"));
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        QObject* fileDialog = h.find(QStringLiteral("programFileDialog"));
        ASSERT_TRUE(fileDialog);
        fileDialog->setProperty("currentFolder", QUrl::fromLocalFile(folder));
        QMetaObject::invokeMethod(h.find(QStringLiteral("agentSettingsPage")), "openProgramDialog");
        QObject* dialog = nullptr;
        QStringList texts;
        ASSERT_TRUE(waitUntil([&] {
            dialog = findInheriting(h.window(), "QQuickFileDialogImpl");
            QObject* list = dialog ? findNamed(dialog, QStringLiteral("fileDialogListView")) : nullptr;
            if (!list || list->property("count").toInt() == 0)
                return false;
            texts.clear();
            collectTexts(dialog, texts);
            return std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.contains(u':'); });
        }));
        EXPECT_TRUE(texts.contains(c.open)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(c.cancel)) << texts.join(u'|').toStdString();
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return t.contains(u':') && (t.contains(c.timeWords[0]) || t.contains(c.timeWords[1]));
        })) << texts.join(u'|').toStdString();
        QMetaObject::invokeMethod(dialog, "close");
        ASSERT_TRUE(waitUntil([dialog] { return !dialog->property("visible").toBool(); }));
    }
}

} // namespace
} // namespace lumivo::test
