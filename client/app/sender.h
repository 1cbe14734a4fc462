// The messages the client sends: its own player's state, inventory and equipment, the goodbye, chunk
// requests, chat, remote evaluation, ropes and pings. Every message is built in packetBuffer and appended
// to the send buffer; nothing goes out before the next clientWrite.
#pragma once
#include "client/app/network.h"
#include "common/game/messages.h"

// Counts msgSendPlayerPos calls down to the next inventory and equipment report; not reset per connection.
extern i32 inventoryCountDown;

// Builds any message of the catalogue into packetBuffer and queues it; false when nothing was queued.
template <class M> bool msgQueue(const M &m) { return packetQueueToServer(msgBuild(packetBuffer, m)); }

// The own player's state (every frame while spawned), with inventory and equipment every 60th call.
void msgSendPlayerPos();
bool msgSendInventory();
bool msgSendEquipment();
// Once per connection: the player's state, inventory, equipment and an empty goodbye, flushed at once.
void clientGoodbye();

bool msgSendRequestChungus(u8 x, u8 y, u8 z);
bool msgSendChungusUnsub(u8 x, u8 y, u8 z);
bool msgSendChat(const char *text);                 // cut to 253 characters
bool msgSendLispSExpr(u8 id, const char *text);     // cut to 4122 characters
bool msgSendRequestSpawnPos();
bool msgSendDying(u16 culprit, const char *text);   // culprit: the slot that caused it, 0xFFFF none
bool msgSendRopeUpdate(u32 index);                  // ropeList[index] as it stands
bool msgSendPingPong();

// Points the player's actions at these senders: damage requests, block placing, drops, throws, the
// death report and the spawn request; projectiles, their fire requests and hits; the beam and the chunks
// it changed.
void senderInstall();

void senderReset();
