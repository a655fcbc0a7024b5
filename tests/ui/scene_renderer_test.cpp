// The on-site scene is drawn in software: no OpenGL driver in the process (it would stay bound to
// the display connection after the scene is given back).
#include "ui_harness.h"

#include <QFile>
#include <QSGRendererInterface>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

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

} // namespace
} // namespace lumivo::test
