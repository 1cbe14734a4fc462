// The client's message builders.
#include "client/app/sender.h"

#include "client/game/action.h"
#include "client/game/beam.h"
#include "client/game/hook.h"
#include "client/game/itemdrop.h"
#include "client/game/player.h"
#include "client/game/projectile.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/rope.h"
#include "common/platform/socket.h"

#include <cstdio>
#include <cstring>

// Turns client state into messages for the server. Each sender fills a message from the own
// player, a rope or its arguments, builds it in the shared packetBuffer and queues it before the
// next build reuses that buffer. msgSendPlayerPos carries the regular state and adds the two item
// reports on a countdown; clientGoodbye runs the same senders a last time and flushes.
// senderInstall hands the senders to the action, projectile, beam and item drop modules through
// their service tables.
i32 inventoryCountDown = 0;

bool msgSendInventory() {
	if (!player) return false;
	msgCharacterSetInventory m{};
	m.count = NET_INVENTORY_SLOTS;
	for (u32 i = 0; i < NET_INVENTORY_SLOTS; i++) m.inventory[i] = {player->inventory[i].ID, player->inventory[i].amount};
	return msgQueue(m);
}

bool msgSendEquipment() {
	if (!player) return false;
	msgCharacterSetEquipment m{};
	m.count = NET_EQUIPMENT_SLOTS;
	for (u32 i = 0; i < NET_EQUIPMENT_SLOTS; i++) m.equipment[i] = {player->equipment[i].ID, player->equipment[i].amount};
	return msgQueue(m);
}

void msgSendPlayerPos() {
	if (!player) return;
	// From 0 the first call counts to -1 and reports at once; the reset to 60 puts the next report
	// on the 60th call after it. The results are ignored, so a report that could not be queued
	// waits for the next round.
	if (--inventoryCountDown <= 0) {
		msgSendInventory();
		msgSendEquipment();
		inventoryCountDown = 60;
	}
	const character &c = *player;
	msgCharacterUpdateToServer m{};
	m.pos    = netVecOf(c.pos);
	m.rot[0] = c.rot.x;
	m.rot[1] = c.rot.y;
	m.yoff   = c.yoff;
	m.vel    = netVecOf(c.vel);
	m.flags  = c.flags;
	for (int i = 0; i < 3; i++) m.miningTarget[i] = static_cast<u16>(c.miningTarget[i]); // -1 goes out as 65535
	m.hp                 = c.hp;
	m.activeItem         = static_cast<u16>(c.activeItem);
	m.animationIndex     = static_cast<u16>(c.animationIndex);
	m.animationTicksLeft = static_cast<u16>(c.animationTicksLeft);
	m.animationTicksMax  = static_cast<u16>(c.animationTicksMax);
	// A hook without an entity has no position to send, so hookOut then keeps its initial value.
	if (c.hook && c.hook->entity) {
		m.hookOut = true;
		m.hookPos = netVecOf(c.hook->entity->pos);
	}
	msgQueue(m);
}

void clientGoodbye() {
	if (goodbyeSent || serverSocket == SOCKET_NONE) return;
	printf("[CLI] Goodbye \n");
	msgSendPlayerPos();
	// The state message above adds the items only when its countdown runs out, so they are sent
	// explicitly here to give the server the final slots.
	msgSendInventory();
	msgSendEquipment();
	packetQueueToServer(msgBuildEmpty(packetBuffer, MSG_GOODBYE));
	goodbyeSent = true;
	clientWrite();
}

bool msgSendRequestChungus(u8 x, u8 y, u8 z) {
	msgRequestChungus m{};
	m.x = x;
	m.y = y;
	m.z = z;
	return msgQueue(m);
}

bool msgSendChungusUnsub(u8 x, u8 y, u8 z) {
	msgChungusUnsubPlayer m{};
	m.x = x;
	m.y = y;
	m.z = z;
	return msgQueue(m);
}

bool msgSendChat(const char *text) { return packetQueueToServer(msgBuildChat(packetBuffer, text)); }

bool msgSendLispSExpr(u8 id, const char *text) { return packetQueueToServer(msgBuildLisp(packetBuffer, id, text)); }

bool msgSendRequestSpawnPos() { return packetQueueToServer(msgBuildEmpty(packetBuffer, MSG_REQUEST_SPAWN_POS)); }

bool msgSendDying(u16 culprit, const char *text) {
	msgDying m{};
	m.culprit = culprit;
	// The text goes through "%s" so that percent signs in it stay literal; a long text is cut to
	// the field with its terminator.
	snprintf(m.text, sizeof m.text, "%s", text);
	return msgQueue(m);
}

bool msgSendRopeUpdate(u32 index) {
	if (index >= ROPE_MAX) return false;
	const rope &r = ropeList[index];
	msgRopeUpdate m{};
	m.index  = static_cast<u16>(index);
	// The changed flag is added to the message alone; the entry in ropeList stays as it is.
	m.flags  = r.flags | ROPE_F_CHANGED;
	m.a      = r.a;
	m.b      = r.b;
	m.length = r.length;
	return msgQueue(m);
}

bool msgSendPingPong() { return packetQueueToServer(msgBuildEmpty(packetBuffer, MSG_PING_PONG)); }

void senderInstall() {
	actionServices.sendBeingDamage     = msgQueue<msgBeingDamage>;
	actionServices.sendPlaceBlock      = msgQueue<msgPlaceBlock>;
	actionServices.sendItemDropNew     = msgQueue<msgItemDropNew>;
	actionServices.sendThrowable       = msgQueue<msgThrowableUpdate>;
	actionServices.sendDying           = msgSendDying;
	actionServices.sendRequestSpawnPos = msgSendRequestSpawnPos;
	projectileServices.sendUpdate      = msgQueue<msgProjectileUpdate>;
	projectileServices.sendFire        = msgQueue<msgFireUpdate>;
	projectileServices.sendHit         = msgQueue<msgFxProjectileHit>;
	beamServices.sendDirtyChunk        = msgQueue<msgDirtyChunk>;
	beamServices.sendBeam              = msgQueue<msgFxBeamBlaster>;
	itemDropServices.sendItemDropNew    = msgQueue<msgItemDropNew>;
	itemDropServices.sendItemDropPickup = msgQueue<msgItemDropPickup>;
	itemDropServices.sendThrowable      = msgQueue<msgThrowableUpdate>;
}

void senderReset() { inventoryCountDown = 0; }
