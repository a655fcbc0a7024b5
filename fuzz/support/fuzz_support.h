#pragma once
// Shared pieces of the fuzz targets: the input as bytes, text or JSON, one Qt application per
// process on a private HOME, and running a task to its end.
#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>

#include <qcorotask.h>

namespace lumivo::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

inline QString text(const uint8_t* data, size_t size) { return QString::fromUtf8(bytes(data, size)); }

// The input as JSON, or none when it is not JSON.
std::optional<Json> parseJson(const uint8_t* data, size_t size);

// Creates the application once (a GUI one on the offscreen platform, as the agent's clipboard needs),
// on a private HOME and working folder with no CMS_AGENT_*
// variable of the caller's; later calls return at once.
void initApplication();

// The private HOME made by initApplication().
QString home();

// Runs a task to its end on the event loop; its failure is swallowed (an answer the agent gives
// as an error is a fine outcome for a fuzzer).
void runTask(QCoro::Task<>&& task);
template <typename T> std::optional<T> runTask(QCoro::Task<T>&& task)
{
    std::optional<T> value;
    runTask([](QCoro::Task<T> inner, std::optional<T>& out) -> QCoro::Task<> {
        out.emplace(co_await std::move(inner));
    }(std::move(task), value));
    return value;
}

} // namespace lumivo::fuzz
