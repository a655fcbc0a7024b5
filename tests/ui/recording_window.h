/*
 * RecordingWindow stands in for a WindowController: each override appends a readable step name to
 * steps instead of acting on a window, so a test can compare the exact order of calls. setSize and
 * setBounds also update current, which bounds() returns, and primaryDisplayRect() returns display,
 * so later reads see earlier writes. Setting failAt to one step string makes that call throw
 * std::runtime_error, so a test can check what happens when the window manager refuses.
 */
#pragma once
// A window controller that writes down every call instead of touching a window, and can be told
// to fail at one call.
#include "ui/shell/window_controller.h"

#include <QString>
#include <QStringList>
#include <stdexcept>

namespace lumivo::test {

class RecordingWindow : public ui::WindowController {
public:
    QStringList steps;
    QRect current{100, 100, 800, 880};
    QRect display{0, 0, 1920, 1080};
    QString failAt; // a step name that throws

    void setNoActivate(bool on) override { record(on ? "noActivate on" : "noActivate off"); }
    void setAlwaysOnTop(bool on) override { record(on ? "alwaysOnTop on" : "alwaysOnTop off"); }
    void setTaskbarEntryShown(bool shown) override { record(shown ? "taskbar shown" : "taskbar hidden"); }
    void setResizable(bool on) override { record(on ? "resizable" : "not resizable"); }
    void setTitleBarHidden(bool hidden) override { record(hidden ? "title bar hidden" : "title bar normal"); }
    void show() override { record("show"); }
    void hide() override { record("hide"); }
    void focus() override { record("focus"); }
    void centre() override { record("centre"); }
    void setSize(QSize size) override
    {
        record(QStringLiteral("size %1x%2").arg(size.width()).arg(size.height()));
        current.setSize(size);
    }
    QRect bounds() override
    {
        record("read bounds");
        return current;
    }
    void setBounds(const QRect& bounds) override
    {
        record(QStringLiteral("bounds %1,%2 %3x%4")
                   .arg(bounds.x())
                   .arg(bounds.y())
                   .arg(bounds.width())
                   .arg(bounds.height()));
        current = bounds;
    }
    QRect primaryDisplayRect() override
    {
        record("read display");
        return display;
    }

private:
    // The step is logged before the throw, so steps ends with the refused call. An empty failAt
    // never throws. Reads also go through here, so failAt = "read bounds" makes bounds() throw
    // before returning current.
    void record(const QString& step)
    {
        steps << step;
        if (!failAt.isEmpty() && step == failAt)
            throw std::runtime_error("window manager refused");
    }
};

} // namespace lumivo::test
