#pragma once
// A yes/no answer given once that any number of coroutines can wait for. A QCoro::Task can be
// awaited only once, but several control requests wait on the same consent prompt.
#include <QObject>
#include <exception>
#include <memory>

#include <qcorotask.h>

namespace lumivo {

class SharedAnswer : public QObject {
    Q_OBJECT

public:
    bool isSettled() const { return m_settled; }

    // The first answer or failure wins; later ones return false and change nothing.
    bool complete(bool answer);
    bool fail(std::exception_ptr error);

    // The answer, or the failure rethrown. Takes shared ownership so the state outlives the wait
    // even when its owner lets go of it meanwhile.
    static QCoro::Task<bool> wait(std::shared_ptr<SharedAnswer> answer);

signals:
    // Emitted once, when the answer or failure is set.
    void settled();

private:
    bool m_settled = false;
    bool m_answer = false;
    std::exception_ptr m_error;
};

} // namespace lumivo
