#pragma once
// Help, manual page and bash completion, all written from the verb table.
#include "verb_table.h"

#include <QString>

namespace lumivoctl {

QString verbSynopsis(const Verb& verb);
QString verbHelp(const Verb& verb);
// The overview (empty topic), one verb's help, or a group's verbs; empty when the topic is unknown.
QString helpFor(const QStringList& topic);
QString manualPage();
QString bashCompletion();

} // namespace lumivoctl
