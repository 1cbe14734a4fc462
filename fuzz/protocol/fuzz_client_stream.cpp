// Random byte streams through the client's receive path: the splitter, the LZ4 container and every
// message reader; the same bytes also go through the server's splitter.
#include "common/game/messages.h"

#include <cstdio>
#include <vector>

namespace {

template <class M> void readAs(const packet &p) {
	M m;
	msgRead(p, &m);
}

bool readAll(void *, const packet &p) {
	packet other = p;
	other.dir    = p.dir == PACKET_TO_CLIENT ? PACKET_TO_SERVER : PACKET_TO_CLIENT;
	switch (p.type) {
	case MSG_KEEPALIVE: readAs<msgKeepalive>(p); break;
	case MSG_PLAYER_POS: readAs<msgPlayerPos>(p); break;
	case MSG_REQUEST_CHUNGUS: readAs<msgRequestChungus>(p); break;
	case MSG_PLACE_BLOCK: readAs<msgPlaceBlock>(p); break;
	case MSG_MINE_BLOCK: readAs<msgMineBlock>(p); break;
	case MSG_GOODBYE: readAs<msgGoodbye>(p); break;
	case MSG_BLOCK_MINING_UPDATE: readAs<msgBlockMiningUpdate>(p); break;
	case MSG_SET_CHUNGUS_LOADED: readAs<msgSetChungusLoaded>(p); break;
	case MSG_BEING_GOT_HIT: readAs<msgBeingGotHit>(p); break;
	case MSG_SET_TIME: readAs<msgSetTime>(p); break;
	case MSG_ITEM_DROP_NEW: readAs<msgItemDropNew>(p); break;
	case MSG_GRENADE_NEW: readAs<msgGrenadeNew>(p); break;
	case MSG_BEAMBLAST: readAs<msgBeamblast>(p); break;
	case MSG_PLAYER_MOVE_DELTA: readAs<msgPlayerMoveDelta>(p); break;
	case MSG_CHARACTER_UPDATE:
		readAs<msgCharacterUpdateToClient>(p);
		readAs<msgCharacterUpdateToServer>(p);
		break;
	case MSG_CHARACTER_NAME: readAs<msgCharacterName>(p); break;
	case MSG_CHAT: readAs<msgChat>(p); break;
	case MSG_DYING: readAs<msgDying>(p); break;
	case MSG_CHUNK_DATA: readAs<msgChunkData>(p); break;
	case MSG_SET_PLAYER_COUNT: readAs<msgSetPlayerCount>(p); break;
	case MSG_PLAYER_PICKUP_ITEM: readAs<msgPlayerPickupItem>(p); break;
	case MSG_EXPLODE: readAs<msgExplode>(p); break;
	case MSG_GRENADE_UPDATE: readAs<msgGrenadeUpdate>(p); break;
	case MSG_FX_BEAM_BLASTER: readAs<msgFxBeamBlaster>(p); break;
	case MSG_ITEM_DROP_UPDATE: readAs<msgItemDropUpdate>(p); break;
	case MSG_BEING_DAMAGE: readAs<msgBeingDamage>(p); break;
	case MSG_CHUNGUS_UNSUB_PLAYER: readAs<msgChungusUnsubPlayer>(p); break;
	case MSG_CHARACTER_SET_DATA: readAs<msgCharacterSetData>(p); break;
	case MSG_CHARACTER_SET_INVENTORY: readAs<msgCharacterSetInventory>(p); break;
	case MSG_ANIMAL_SYNC: readAs<msgAnimalSync>(p); break;
	case MSG_DIRTY_CHUNK: readAs<msgDirtyChunk>(p); break;
	case MSG_PING_PONG: readAs<msgPingPong>(p); break;
	case MSG_FX_ANIMAL_DIED: readAs<msgFxAnimalDied>(p); break;
	case MSG_CHARACTER_SET_EQUIPMENT: readAs<msgCharacterSetEquipment>(p); break;
	case MSG_ITEM_DROP_PICKUP: readAs<msgItemDropPickup>(p); break;
	case MSG_ROPE_UPDATE: readAs<msgRopeUpdate>(p); break;
	case MSG_PROJECTILE_UPDATE: readAs<msgProjectileUpdate>(p); break;
	case MSG_FX_PROJECTILE_HIT: readAs<msgFxProjectileHit>(p); break;
	case MSG_FIRE_UPDATE:
		readAs<msgFireUpdate>(p);
		readAs<msgFireUpdate>(other);
		break;
	case MSG_LISP_SEXPR: readAs<msgLispSExpr>(p); break;
	case MSG_WEATHER_UPDATE: readAs<msgWeatherUpdate>(p); break;
	case MSG_RAIN_UPDATE: readAs<msgRainUpdate>(p); break;
	case MSG_THROWABLE_UPDATE:
		readAs<msgThrowableUpdate>(p);
		readAs<msgThrowableUpdate>(other);
		break;
	case MSG_REQUEST_SPAWN_POS: readAs<msgRequestSpawnPos>(p); break;
	default: break;
	}
	return true;
}

// Successive receive calls over one buffer, as a receiver makes them, until nothing more can be handled.
void drain(const packetReceiver &r, const uint8_t *data, size_t size) {
	size_t off = 0;
	for (;;) {
		const packetSplitResult res = packetSplit(r, data + off, size - off);
		off += res.consumed;
		if (res.fatal || res.consumed == 0) break;
	}
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	// The receivers' diagnostics would flood the log; the fuzzer and the sanitizers report through their
	// own handle of the error stream.
	if (FILE *null = fopen("/dev/null", "w")) stderr = null;
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
	const packetReceiver client{PACKET_TO_CLIENT, -1, NET_CLIENT_RECV_BUF, 4096, readAll, nullptr, nullptr};
	const packetReceiver server{PACKET_TO_SERVER, 0, NET_SERVER_RECV_BUF, 64, readAll, nullptr, nullptr};
	drain(client, data, size);
	drain(server, data, size);

	// The same bytes as the content of a container, so that the walk inside containers sees them whole.
	if (size > 0 && size <= 65536) {
		std::vector<uint8_t> box(packetContainerBound(size));
		box.resize(packetContainerBuild({data, size}, box));
		if (!box.empty()) drain(client, box.data(), box.size());
	}
	return 0;
}
