#include "ui/app/scene_files.h"

#include <QByteArray>
#include <QLibraryInfo>
#include <array>

namespace lumivo::ui {

namespace {

// Library names by prefix: libQt6Quick covers QuickControls2, QuickTemplates2, QuickDialogs2 and
// QuickLayouts, libQt6Qml covers QmlModels and QmlWorkerScript. Qt6Core, Qt6Gui, Qt6Network and
// the media libraries stay: the agent keeps using them with the scene gone.
constexpr std::array sceneLibraries = {std::string_view("/libQt6Quick"), std::string_view("/libQt6Qml"),
                                       std::string_view("/libQt6LabsPlatform")};
constexpr std::array fontFiles = {std::string_view(".ttf"), std::string_view(".ttc"), std::string_view(".otf")};

} // namespace

bool servesOnlyScene(std::string_view path)
{
    for (const std::string_view font : fontFiles)
        if (path.ends_with(font))
            return true;
    for (const std::string_view library : sceneLibraries)
        if (path.find(library) != std::string_view::npos)
            return true;
    static const QByteArray qmlModules = QLibraryInfo::path(QLibraryInfo::QmlImportsPath).toLocal8Bit() + '/';
    return path.starts_with(std::string_view(qmlModules.constData(), qmlModules.size()));
}

} // namespace lumivo::ui
