// The throwableRecvUpdate messages that mirror the server's thrown items into the clients, and the ones
// clients send to throw or take one.
#pragma once
#include "common/game/util.h"

struct msgThrowableUpdate;

// Throwable i to client slot c, or to every slot below the client count when c is negative; nothing for
// an index at or above throwableCount or a slot without an entity. A throwable whose amount is 0 is freed
// (entity and slot back to their pools) and announced without position, so the clients remove it.
void throwableSendUpdate(int c, u32 i);
// From client slot s. Count 0: a new throwable of the message's item (a positive amount, finite position
// and velocity; else ignored) thrown by that client, sent to every client; a full pool drops it. Any other
// count: the throwable at the index, when it is one in use, is freed and its removal sent to every client.
void throwableRecvUpdate(u32 s, const msgThrowableUpdate &m);
