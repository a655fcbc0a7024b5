#include "stamp/build_stamp.h"

namespace lumivo::stamp {

const char* agentVersion() { return LUMIVO_AGENT_VERSION; }
const char* agentBuild() { return LUMIVO_AGENT_BUILD; }
const char* updatePublicKey() { return LUMIVO_UPDATE_PUBLIC_KEY; }

} // namespace lumivo::stamp
