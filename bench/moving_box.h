#pragma once
// A 300 x 300 box moving across the screen 30 times a second: the moving picture the live-session
// benchmarks stream.
#include "x_client.h"

#include <QObject>
#include <QTimer>

namespace lumivo::bench {

class MovingBox {
public:
    explicit MovingBox(test::XClient& x) : m_x(x)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { step(); });
    }
    ~MovingBox() { stop(); }

    void start() { m_timer.start(33); }
    // Stops the box and takes it off the screen, which is then still.
    void stop()
    {
        m_timer.stop();
        if (m_box)
            m_x.removeWindow(m_box);
        m_box = 0;
    }

private:
    void step()
    {
        const unsigned long next = m_x.addWindow((m_step * 37) % 1620, (m_step * 23) % 780, 300, 300,
                                                 m_step % 2 ? 0xe0a020 : 0x20a0e0);
        if (m_box)
            m_x.removeWindow(m_box);
        m_box = next;
        ++m_step;
    }

    test::XClient& m_x;
    QTimer m_timer;
    int m_step = 0;
    unsigned long m_box = 0;
};

} // namespace lumivo::bench
