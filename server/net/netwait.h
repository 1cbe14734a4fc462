// Waiting for the network server's sockets between two passes of the main loop: the listening socket and
// every open connection for reading, the connections with bytes still to send for writing, with a time-out
// at the loop's next deadline. A message is then handled as soon as it arrives and an idle server sleeps.
#pragma once
#include "common/game/util.h"
#include "common/platform/wait.h"
#include "server/net/client.h"

constexpr u32 NETWAIT_FDS = CLIENT_MAX + 1;   // the listening socket and one per slot
static_assert(NETWAIT_FDS <= PLATFORM_WAIT_MAX);

// An open slot with room to receive into. A full buffer is not read, so its readable socket would only
// wake the loop again and again; the parse or the introduction's time-out deals with such a slot.
bool netWaitWantsRead(u32 slot);
// A joined slot with bytes not yet handed to its socket, or with chunks or chungus requests waiting and room
// for them: room to send means the next pass moves more bytes and streams its next slice.
bool netWaitWantsWrite(u32 slot);
// The slot holds received input that the next parse acts on though its socket may have nothing new: a
// name line, a whole message or a whole WebSocket frame, left by a pass that stops after 64 messages or 16
// frames, or that moved the slot on to its next state only after reading.
bool netWaitInputPending(u32 slot);

// Fills fds (NETWAIT_FDS entries) with the listening socket and the slots' sockets and their interest;
// returns how many.
u32 netWaitGather(platformWaitFd *fds);

// Microseconds from nowNs to untilMs (both of the monotonic clock), rounded up so that the clock has
// reached untilMs when they are over; 0 when it has already.
u64 netWaitTimeoutUs(u64 untilMs, u64 nowNs);

// Waits until a gathered socket is ready or the monotonic clock (platformMonoMs) reaches untilMs; returns at
// once when some slot has input pending. A signal ends the wait early. Returns the number of ready sockets.
int netWaitUntil(u64 untilMs);
