#pragma once
// What a release stamps into the agent: its version, build number and the public key update
// packages must be signed with. A library of its own, so a release is stamped by relinking one
// small file rather than rebuilding the agent.

namespace lumivo::stamp {

const char* agentVersion();
const char* agentBuild();
// The minisign public key (its Base64 line); empty when the build names none.
const char* updatePublicKey();

} // namespace lumivo::stamp
