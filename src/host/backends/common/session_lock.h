#pragma once
// Whether the desktop session is locked, as far as the session manager tells.
namespace lumivo::host {

// logind's LockedHint of this process's session; false when there is no system bus, no session
// or no answer within a short time.
bool sessionLocked();

} // namespace lumivo::host
