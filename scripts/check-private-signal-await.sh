#!/bin/sh
# Rejects qCoro(object, &Class::signal) on a Qt signal that carries the private tag (QTimer::timeout,
# QThread::started/finished, QSocketNotifier::activated, QFileSystemWatcher's signals): QCoro's slot
# binds the tag Qt passes as a null pointer to a reference, which is undefined behaviour (the
# sanitized build stops on it). Await a timer with `co_await timerTimeout(timer)`
# (base/timer_timeout.h) or connect to the signal.
# Usage: check-private-signal-await.sh SOURCE_ROOT   (exit 1 and the offending lines when any is found)
root=${1:-.}
pattern='qCoro[[:space:]]*\([^;]*&(QTimer::timeout|QThread::(started|finished)|QSocketNotifier::activated|QFileSystemWatcher::(fileChanged|directoryChanged))'
# Comment lines (one naming the trap) are not code.
found=$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' "$pattern" src tools tests bench 2>/dev/null |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*//')
if [ -n "$found" ]; then
    echo "qCoro on a signal with Qt's private tag (undefined behaviour; see base/timer_timeout.h):"
    echo "$found"
    exit 1
fi
echo "no qCoro on a signal with Qt's private tag"
