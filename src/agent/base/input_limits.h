#pragma once
// What the agent takes from outside, in numbers: nesting of JSON, the LAN API's connections,
// buffers and waits, the relay's messages and queue, and file chunks. Each bound keeps a crowd of
// hostile clients (or a broken server) from growing memory, holding descriptors or the stack.
#include <QtGlobal>
#include <json_reader/bounded_json.h>
#include <chrono>

namespace lumivo::limits {

// maxJsonDepth, the nesting outside JSON may have, is json_reader's: the command line and the
// reference server read with the same bound.

// --- LAN API ---
// Open connections at once. A new one past it closes the oldest connection still waiting for its
// request (slow heads first), or waits in the system's queue while the only ones that could go
// have just arrived; when every one has a request out, the new one is answered 503.
inline constexpr int maxConnections = 256;
// A connection that has sent nothing yet is kept this long, whatever crowd arrives after it: a new
// client is about to send its request.
inline constexpr std::chrono::seconds idleGrace{1};
// Request line plus headers: generous for browsers, small enough that a flood cannot grow memory.
inline constexpr qsizetype maxHeaderBytes = 32 * 1024;
// A body whose request shows the token in its header or query: file-transfer chunks as Base64.
inline constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;
// A body whose request shows no token before it (token in the body, pairing, or none): it is held
// before anything is known of its sender, so it is kept small.
inline constexpr qsizetype maxUnverifiedBodyBytes = 16 * 1024 * 1024;
// Body bytes held across every connection, and the part of it for unverified bodies. A request
// that would pass either is answered 503 and its connection closed.
inline constexpr qsizetype maxBufferedBodyBytes = 256 * 1024 * 1024;
inline constexpr qsizetype maxUnverifiedBufferedBytes = 32 * 1024 * 1024;
// Bytes a connection's socket buffers from the network while its request waits for an answer:
// past it the kernel's window holds the client back.
inline constexpr qsizetype socketReadBufferBytes = 64 * 1024;
// Answer bytes a client may leave unread: past it no further request of that connection is read.
inline constexpr qsizetype maxQueuedAnswerBytes = 4 * 1024 * 1024;
// A request head must be complete this long after its first byte.
inline constexpr std::chrono::seconds headDeadline{10};
// A connection that makes no progress for this long (sending while a request is incomplete,
// reading its answers, or anything while idle between requests) is closed.
inline constexpr std::chrono::seconds idleTimeout{30};
// Accepting waits this long before it tries again, after the process ran out of descriptors or
// while no connection may make room.
inline constexpr std::chrono::milliseconds acceptRetry{50};

// --- relay ---
// One message from the server (as many bytes as a LAN body): a larger one closes with 1009.
inline constexpr qsizetype maxRelayMessageBytes = maxBodyBytes;
// Messages received and not yet handled (one is handled at a time): past either bound the relay
// closes with 1009.
inline constexpr int maxRelayQueuedMessages = 1024;
inline constexpr qsizetype maxRelayQueuedBytes = maxBodyBytes;

// --- files ---
// One "files.read" chunk: its Base64 text fits in a LAN body, so a chunk read can be written back.
inline constexpr qint64 maxFileReadBytes = maxBodyBytes / 4 * 3;

} // namespace lumivo::limits
