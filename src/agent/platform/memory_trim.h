#pragma once

namespace lumivo {

// Hands the heap's free pages back to the system. The allocator keeps what a large teardown frees
// (a scene, a media pipeline) for reuse, so without this the process stays at its peak size.
void returnFreedHeapToSystem();

} // namespace lumivo
