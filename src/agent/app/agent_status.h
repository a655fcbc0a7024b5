#pragma once
#include <QString>

namespace lumivo {

// Where the agent is in its life; turned into text only for the screen.
enum class AgentStatus { Starting, Pairing, Online, Error };

// "starting", "pairing", "online" or "error".
QString statusText(AgentStatus status);

} // namespace lumivo
