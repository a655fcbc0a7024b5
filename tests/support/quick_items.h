#pragma once
// Finding objects in a Qt Quick scene, for tests and the screen tool.
#include <QObject>
#include <QQuickItem>
#include <QString>

#include <functional>

namespace lumivo::test {

// The first object under `root` (itself included) that `matches`, through both object children and
// item children (popups live in the window's overlay, not under the item that declared them). A
// `matches` that never answers true visits every object.
inline QObject* findFirst(QObject* root, const std::function<bool(QObject*)>& matches)
{
    if (!root)
        return nullptr;
    if (matches(root))
        return root;
    for (QObject* child : root->children())
        if (QObject* found = findFirst(child, matches))
            return found;
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems())
            if (QObject* found = findFirst(child, matches))
                return found;
    return nullptr;
}

// The first object named `name` under `root`.
inline QObject* findNamed(QObject* root, const QString& name)
{
    return findFirst(root, [&name](QObject* object) { return object->objectName() == name; });
}

} // namespace lumivo::test
