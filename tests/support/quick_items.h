#pragma once
// Finding a named object in a Qt Quick scene, for tests and the screen tool.
#include <QObject>
#include <QQuickItem>
#include <QString>

namespace lumivo::test {

// The first object named `name` under `root`, through both object children and item children
// (popups live in the window's overlay, not under the item that declared them).
inline QObject* findNamed(QObject* root, const QString& name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject* child : root->children())
        if (QObject* found = findNamed(child, name))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findNamed(child, name))
                return found;
    return nullptr;
}

} // namespace lumivo::test
