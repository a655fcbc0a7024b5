#pragma once
// The verbs' handlers. Each checks its arguments before it sends anything, prints its result
// through the session's output and fails with a CliError.
#include <qcorotask.h>

namespace lumivoctl {

class Session;

QCoro::Task<> runPing(Session& session);
QCoro::Task<> runHealth(Session& session);
QCoro::Task<> runPair(Session& session);
QCoro::Task<> runScreenshot(Session& session);
QCoro::Task<> runPointer(Session& session); // click, move
QCoro::Task<> runScroll(Session& session);
QCoro::Task<> runKey(Session& session);
QCoro::Task<> runType(Session& session);
QCoro::Task<> runHotkey(Session& session);
QCoro::Task<> runClipboardGet(Session& session);
QCoro::Task<> runClipboardSet(Session& session);
QCoro::Task<> runFilesList(Session& session);
QCoro::Task<> runFilesGet(Session& session);
QCoro::Task<> runFilesPut(Session& session);
QCoro::Task<> runFilesRemove(Session& session);
QCoro::Task<> runWatchRestart(Session& session);
QCoro::Task<> runWolRelay(Session& session);
QCoro::Task<> runWolProbe(Session& session);
QCoro::Task<> runPjlinkPower(Session& session);
QCoro::Task<> runPjlinkScan(Session& session);
QCoro::Task<> runUpdate(Session& session);
QCoro::Task<> runPower(Session& session); // shutdown, reboot
QCoro::Task<> runCommand(Session& session);

} // namespace lumivoctl
