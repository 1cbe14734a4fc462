// Every message of the catalogue as a plain struct with exactly the fields of its payload, a builder that
// writes the framed message (header, payload, unused bytes 0) into a caller's buffer, and a reader that
// checks the payload length and the indices, counts and slots in it before it fills the struct.
//
// Builders: msgBuild(out, m) returns the bytes to send (4 + payload length), 0 when out is too small; a
// NET_PACKET_BUFFER buffer holds any of them. Readers: msgRead(p, &m) checks the length before it reads a
// field and returns false for a message to be ignored (too short for its layout, or an index, count or slot
// outside its pool; counted in networkShortCount / networkRangeCount and printed; m is then not to be used).
// Texts come out NUL-terminated and bounded by the payload.
#pragma once
#include "common/game/packet.h"
#include "common/game/vec.h"

#include <cstddef>
#include <cstdint>
#include <span>

struct netVec {
	float x, y, z;
	bool operator==(const netVec &) const = default;
};
inline netVec netVecOf(vec v) { return {v.x, v.y, v.z}; }
inline vec vecOfNet(const netVec &v) { return {v.x, v.y, v.z}; }
struct netItem {
	uint16_t ID;
	int16_t amount;
	bool operator==(const netItem &) const = default;
};

// keepalive (0), pingPong (31), RequestSpawnPos (43): no payload.
struct msgKeepalive {
	bool operator==(const msgKeepalive &) const = default;
};
struct msgPingPong {
	bool operator==(const msgPingPong &) const = default;
};
struct msgRequestSpawnPos {
	bool operator==(const msgRequestSpawnPos &) const = default;
};

// goodbye (5): empty, or a NUL-terminated reason (the builder pads it to a multiple of 4).
struct msgGoodbye {
	char reason[NET_GOODBYE_TEXT_MAX + 1];
	bool operator==(const msgGoodbye &) const = default;
};

// playerPos (1), to client: the receiver's own player is placed. rot is yaw, pitch, roll.
struct msgPlayerPos {
	netVec pos, rot, vel;
	bool operator==(const msgPlayerPos &) const = default;
};

// requestChungus (2), setChungusLoaded (7), chungusUnsubPlayer (26): a chungus by its coordinates.
struct msgChungusPos {
	uint8_t x, y, z;
	bool operator==(const msgChungusPos &) const = default;
};
struct msgRequestChungus : msgChungusPos {
	bool operator==(const msgRequestChungus &) const = default;
};
struct msgSetChungusLoaded : msgChungusPos {
	bool operator==(const msgSetChungusLoaded &) const = default;
};
struct msgChungusUnsubPlayer : msgChungusPos {
	bool operator==(const msgChungusUnsubPlayer &) const = default;
};

// placeBlock (3), to server.
struct msgPlaceBlock {
	uint16_t x, y, z;
	uint16_t block; // the server uses the low 8 bits
	bool operator==(const msgPlaceBlock &) const = default;
};

// mineBlock (4), both ways. cause 1: burnt away, 0: mined.
struct msgMineBlock {
	uint16_t x, y, z;
	uint8_t block, cause;
	bool operator==(const msgMineBlock &) const = default;
};

// blockMiningUpdate (6), to client: entry index of a list of count entries (count <= NET_BLOCK_MINING_MAX).
struct msgBlockMiningUpdate {
	uint16_t x, y, z;
	int16_t damage;
	uint16_t index, count;
	bool operator==(const msgBlockMiningUpdate &) const = default;
};

// beingGotHit (8), to client. knockback is the strength x 16, truncated.
struct msgBeingGotHit {
	int16_t damage;
	uint8_t cause; // 0 command, 1 beam, 2 melee, 3 projectile
	uint8_t knockback;
	uint32_t target, culprit;
	bool operator==(const msgBeingGotHit &) const = default;
};

// msgBeingDamage (25), both ways: beingGotHit and the position the damage came from.
struct msgBeingDamage {
	int16_t damage;
	uint8_t cause;
	uint8_t knockback;
	uint32_t target, culprit;
	netVec pos;
	bool operator==(const msgBeingDamage &) const = default;
};

// setTime (9), to client.
struct msgSetTime {
	uint32_t gameTime;
	bool operator==(const msgSetTime &) const = default;
};

// itemDropNew (10), to server.
struct msgItemDropNew {
	netVec pos, vel;
	netItem itm;
	bool operator==(const msgItemDropNew &) const = default;
};

// grenadeNew (11), to server. rot is the throw's yaw, pitch, roll.
struct msgGrenadeNew {
	netVec pos, rot;
	float strength;
	int32_t clusterCount;
	float clusterStrength;
	bool operator==(const msgGrenadeNew &) const = default;
};

// beamblast (12), to server, and fxBeamBlaster (23), both ways.
struct msgBeam {
	netVec start, end;
	float size, damage;
	bool operator==(const msgBeam &) const = default;
};
struct msgBeamblast : msgBeam {
	bool operator==(const msgBeamblast &) const = default;
};
struct msgFxBeamBlaster : msgBeam {
	bool operator==(const msgFxBeamBlaster &) const = default;
};

// playerMoveDelta (13), to client: added to the own player's velocity and yaw, pitch, roll.
struct msgPlayerMoveDelta {
	netVec vel, rot;
	bool operator==(const msgPlayerMoveDelta &) const = default;
};

// charaterUpdate (14), client to server: the sender's own character (60 bytes, 72 with the hook out).
// rot is yaw, pitch; miningTarget holds the low 16 bits of each coordinate (65535: none).
struct msgCharacterUpdateToServer {
	netVec pos;
	float rot[2];
	float yoff;
	netVec vel;
	uint32_t flags;
	uint16_t miningTarget[3];
	int16_t hp;
	uint16_t activeItem; // inventory slot, below NET_INVENTORY_SLOTS
	uint16_t animationIndex, animationTicksLeft, animationTicksMax;
	bool hookOut;
	netVec hookPos; // zero unless hookOut
	bool operator==(const msgCharacterUpdateToServer &) const = default;
};

// charaterUpdate (14), server to client: another player (64 bytes, 76 with that player's hook out).
struct msgCharacterUpdateToClient {
	netVec pos;
	float rot[2];
	float yoff;
	netVec vel;
	uint32_t flags;
	uint16_t miningTarget[3];
	int16_t hp;
	uint16_t activeItemID; // item id in the player's active slot
	uint16_t animationIndex, animationTicksLeft, animationTicksMax;
	uint32_t slot; // the player's slot, below NET_CLIENT_SLOTS
	bool hookOut;
	netVec hookPos;
	bool operator==(const msgCharacterUpdateToClient &) const = default;
};

// charaterName (15), to client.
struct msgCharacterName {
	uint16_t slot; // below NET_CLIENT_SLOTS
	char name[32]; // at most 31 characters, zero-padded
	bool operator==(const msgCharacterName &) const = default;
};

// chatMsg (16), both ways: at most 253 characters.
struct msgChat {
	char text[NET_CHAT_TEXT_MAX + 1];
	bool operator==(const msgChat &) const = default;
};

// dyingMsg (17), to server: culprit is the slot of the player who caused the death, 0xFFFF for none.
struct msgDying {
	uint16_t culprit;
	char text[NET_CHAT_TEXT_MAX + 1];
	bool operator==(const msgDying &) const = default;
};

// chunkData (18), to client: blocks at (x * 16 + y) * 16 + z of the local coordinates; origin in blocks.
struct msgChunkData {
	uint8_t blocks[4096];
	uint16_t x, y, z;
	bool operator==(const msgChunkData &) const = default;
};

// setPlayerCount (19), to client: the connection count before the leaving slot was removed (at most
// NET_CLIENT_SLOTS, so a handler must check it before using it as a slot) and the slot that left.
struct msgSetPlayerCount {
	uint16_t count, leaving;
	bool operator==(const msgSetPlayerCount &) const = default;
};

// playerPickupItem (20), to client.
struct msgPlayerPickupItem {
	netItem itm;
	bool operator==(const msgPlayerPickupItem &) const = default;
};

// explode (21), to client: strength x 256; style 0 bomb or fire, 1 beam.
struct msgExplode {
	netVec pos;
	uint16_t strength, style;
	bool operator==(const msgExplode &) const = default;
};

// grenadeUpdate (22), to client.
struct msgGrenadeUpdate {
	uint16_t index, count;
	netVec pos, vel;
	bool operator==(const msgGrenadeUpdate &) const = default;
};

// msgItemDropUpdate (24), to client. An empty item empties the slot.
struct msgItemDropUpdate {
	uint16_t index, count;
	netItem itm;
	netVec pos, vel;
	bool operator==(const msgItemDropUpdate &) const = default;
};

// characterSetData (27), to client: the receiver's own player and slot.
struct msgCharacterSetData {
	int16_t hp;
	uint16_t activeItem; // below NET_INVENTORY_SLOTS
	uint16_t slot;       // below NET_CLIENT_SLOTS
	uint32_t flags;
	bool operator==(const msgCharacterSetData &) const = default;
};

// characterSetInventory (28) and characterSetEquipment (33), both ways: count items from slot 0 (the
// reader takes length / 4 items, at most the slot count; the builder writes count items).
struct msgCharacterSetInventory {
	uint32_t count;
	netItem inventory[NET_INVENTORY_SLOTS];
	bool operator==(const msgCharacterSetInventory &) const = default;
};
struct msgCharacterSetEquipment {
	uint32_t count;
	netItem equipment[NET_EQUIPMENT_SLOTS];
	bool operator==(const msgCharacterSetEquipment &) const = default;
};

// animalSync (29), to client. type 0 marks an empty slot; rot and grot are yaw, pitch.
struct msgAnimalSync {
	uint8_t type, flags, state;
	int8_t age, health, hunger, pregnancy, sleepy;
	uint16_t index, count;
	netVec pos, vel, gvel;
	float rot[2], grot[2];
	uint32_t target;
	bool operator==(const msgAnimalSync &) const = default;
};

// dirtyChunk (30), to server: the origin of a chunk the client changed on its own.
struct msgDirtyChunk {
	uint16_t x, y, z;
	bool operator==(const msgDirtyChunk &) const = default;
};

// fxAnimalDied (32), to client.
struct msgFxAnimalDied {
	uint8_t type, age;
	netVec pos;
	uint32_t being;
	bool operator==(const msgFxAnimalDied &) const = default;
};

// itemDropPickup (34), to server: 2 bytes, the only payload that is not a multiple of 4.
struct msgItemDropPickup {
	uint16_t index;
	bool operator==(const msgItemDropPickup &) const = default;
};

// ropeUpdate (35), both ways: player p owns ropes 4p to 4p + 3; flags 0x100 = changed.
struct msgRopeUpdate {
	uint16_t index, flags;
	uint32_t a, b;
	float length;
	bool operator==(const msgRopeUpdate &) const = default;
};

// projectileUpdate (36), both ways: player p owns indices 256p to 256p + 255; style 0 = free.
struct msgProjectileUpdate {
	uint16_t index, style;
	int16_t ttl;
	uint32_t source, target;
	netVec pos, vel;
	bool operator==(const msgProjectileUpdate &) const = default;
};

// fxProjectileHit (37), both ways.
struct msgFxProjectileHit {
	uint16_t style, flags;
	netVec pos;
	bool operator==(const msgFxProjectileHit &) const = default;
};

// fireRecvUpdate (38), both ways: index and count mean something only to the client.
struct msgFireUpdate {
	uint16_t index, count;
	uint16_t x, y, z;
	int16_t strength;
	bool operator==(const msgFireUpdate &) const = default;
};

// lispRecvSExpr (39), both ways: request id and the text (at most NET_LISP_TEXT_MAX characters).
struct msgLispSExpr {
	uint8_t id;
	char text[NET_LISP_TEXT_MAX + 1];
	bool operator==(const msgLispSExpr &) const = default;
};

// weatherRecvUpdate (40), to client.
struct msgWeatherUpdate {
	netVec cloudOff, windVel, windGVel;
	uint8_t cloudDensityMin, cloudGDensityMin, rainIntensity;
	bool operator==(const msgWeatherUpdate &) const = default;
};

// rainRecvUpdate (41), to client: a new rain drop.
struct msgRainUpdate {
	netVec pos;
	bool operator==(const msgRainUpdate &) const = default;
};

// throwableRecvUpdate (42), both ways. To the client count is the pool's count; to the server it is 0 to
// create a throwable and anything else to delete the one at index. counter goes back as it came.
struct msgThrowableUpdate {
	uint16_t index, count, counter;
	uint8_t damage, flags;
	netItem itm;
	uint32_t thrower;
	netVec pos, vel;
	float yaw, pitch;
	bool operator==(const msgThrowableUpdate &) const = default;
};

#define MSG_DECLARE(T)                                  \
	size_t msgBuild(std::span<uint8_t> out, const T &m); \
	bool msgRead(const packet &p, T *m);
MSG_DECLARE(msgKeepalive)
MSG_DECLARE(msgPlayerPos)
MSG_DECLARE(msgRequestChungus)
MSG_DECLARE(msgPlaceBlock)
MSG_DECLARE(msgMineBlock)
MSG_DECLARE(msgGoodbye)
MSG_DECLARE(msgBlockMiningUpdate)
MSG_DECLARE(msgSetChungusLoaded)
MSG_DECLARE(msgBeingGotHit)
MSG_DECLARE(msgSetTime)
MSG_DECLARE(msgItemDropNew)
MSG_DECLARE(msgGrenadeNew)
MSG_DECLARE(msgBeamblast)
MSG_DECLARE(msgPlayerMoveDelta)
MSG_DECLARE(msgCharacterUpdateToServer)
MSG_DECLARE(msgCharacterUpdateToClient)
MSG_DECLARE(msgCharacterName)
MSG_DECLARE(msgChat)
MSG_DECLARE(msgDying)
MSG_DECLARE(msgChunkData)
MSG_DECLARE(msgSetPlayerCount)
MSG_DECLARE(msgPlayerPickupItem)
MSG_DECLARE(msgExplode)
MSG_DECLARE(msgGrenadeUpdate)
MSG_DECLARE(msgFxBeamBlaster)
MSG_DECLARE(msgItemDropUpdate)
MSG_DECLARE(msgBeingDamage)
MSG_DECLARE(msgChungusUnsubPlayer)
MSG_DECLARE(msgCharacterSetData)
MSG_DECLARE(msgCharacterSetInventory)
MSG_DECLARE(msgAnimalSync)
MSG_DECLARE(msgDirtyChunk)
MSG_DECLARE(msgPingPong)
MSG_DECLARE(msgFxAnimalDied)
MSG_DECLARE(msgCharacterSetEquipment)
MSG_DECLARE(msgItemDropPickup)
MSG_DECLARE(msgRopeUpdate)
MSG_DECLARE(msgProjectileUpdate)
MSG_DECLARE(msgFxProjectileHit)
MSG_DECLARE(msgFireUpdate)
MSG_DECLARE(msgLispSExpr)
MSG_DECLARE(msgWeatherUpdate)
MSG_DECLARE(msgRainUpdate)
MSG_DECLARE(msgThrowableUpdate)
MSG_DECLARE(msgRequestSpawnPos)
#undef MSG_DECLARE

// Builders that take their fields directly, for callers that hold them in other records.
size_t msgBuildEmpty(std::span<uint8_t> out, uint8_t type);        // keepalive, goodbye, pingPong, ...
size_t msgBuildChat(std::span<uint8_t> out, const char *text);     // cut to 253 characters
size_t msgBuildLisp(std::span<uint8_t> out, uint8_t id, const char *text); // cut to NET_LISP_TEXT_MAX
