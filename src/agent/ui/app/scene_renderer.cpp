#include "ui/app/scene_renderer.h"

#include <QQmlAbstractUrlInterceptor>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace lumivo::ui {

namespace {

bool rendererLeftToQt()
{
    return qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND");
}

bool softwareChosen = false;

// Swaps two parts of the Material style that the software renderer draws wrongly for our own.
class SoftwareStyleParts : public QQmlAbstractUrlInterceptor {
public:
    QUrl intercept(const QUrl& url, DataType type) override
    {
        if (type != QmlFile)
            return url;
        const QString path = url.path();
        if (path.endsWith(QLatin1String("/QtQuick/Controls/Material/impl/ElevationEffect.qml")))
            return QUrl(QStringLiteral("qrc:/qt/qml/Lumivo/Ui/FlatElevation.qml"));
        // Seen before the style's file selector picks the Material row.
        if (path.endsWith(QLatin1String("/QtQuick/Dialogs/quickimpl/qml/FileDialogDelegate.qml")))
            return QUrl(QStringLiteral("qrc:/qt/qml/Lumivo/Ui/FileDialogRow.qml"));
        return url;
    }
};

} // namespace

void chooseSceneRenderer()
{
    if (rendererLeftToQt())
        return;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    softwareChosen = true;
}

bool sceneDrawnInSoftware()
{
    if (rendererLeftToQt())
        return qEnvironmentVariable("QT_QUICK_BACKEND") == u"software";
    return softwareChosen;
}

void adaptStyleToRenderer(QQmlEngine& engine)
{
    // The engine keeps a pointer only; one interceptor serves every engine.
    static SoftwareStyleParts softwareStyleParts;
    if (sceneDrawnInSoftware())
        engine.addUrlInterceptor(&softwareStyleParts);
}

} // namespace lumivo::ui
