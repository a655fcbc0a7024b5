#!/bin/sh
# Rejects `co_return` of stored state. QCoro's return_value is a forwarding template: handed an
# lvalue that is not a local of the coroutine (a member, a dereferenced member or pointer, a member
# of another object), it MOVES from it, so a cache answers an empty value from its next read on.
# Return a local, an explicit copy (`co_return T(m_value);`) or, for a value that is meant to
# leave, `co_return std::move(...)`.
# Usage: check-co-return.sh SOURCE_ROOT   (exit 1 and the offending lines when any is found)
root=${1:-.}
pattern='co_return[[:space:]]+(\*|this->|m_[A-Za-z0-9_]*[[:space:]]*(;|\[)|[A-Za-z_][A-Za-z0-9_]*((\.|->)[A-Za-z_][A-Za-z0-9_]*)+[[:space:]]*;)'
found=$(cd "$root" && grep -rnE --include='*.cpp' --include='*.h' "$pattern" src tools tests bench 2>/dev/null)
if [ -n "$found" ]; then
    echo "co_return of stored state (QCoro moves it out; return a local or an explicit copy):"
    echo "$found"
    exit 1
fi
echo "no co_return of stored state"
