#include "remote/shared_answer.h"

#include <qcorosignal.h>

namespace lumivo {

bool SharedAnswer::complete(bool answer)
{
    if (m_settled)
        return false;
    m_settled = true;
    m_answer = answer;
    emit settled();
    return true;
}

bool SharedAnswer::fail(std::exception_ptr error)
{
    if (m_settled)
        return false;
    m_settled = true;
    m_error = std::move(error);
    emit settled();
    return true;
}

QCoro::Task<bool> SharedAnswer::wait(std::shared_ptr<SharedAnswer> answer)
{
    // Everything runs on one thread, so nothing can settle between this test and the moment the
    // awaiter connects to the signal.
    if (!answer->m_settled)
        co_await qCoro(answer.get(), &SharedAnswer::settled);
    if (answer->m_error)
        std::rethrow_exception(answer->m_error);
    const bool given = answer->m_answer;
    co_return given;
}

} // namespace lumivo
