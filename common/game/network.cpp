// The message catalogue: names, accepted directions and layout sizes per type, the receive counters and
// the connection-opening texts.
#include "common/game/network.h"
#include "common/game/profiler.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

// The direction names the receiver: a TO_CLIENT type is one the server sends and the client
// accepts.
enum catDir : uint8_t { TO_CLIENT, TO_SERVER, BOTH };

// Entries are positional: the index in the catalogue is the networkMsgType value, so a new type
// needs its line at exactly that place. A surplus line fails to compile, but a missing one leaves
// a trailing entry with a null name.
struct catEntry {
	const char *name;
	catDir dir;
	uint32_t minToClient; // layout size when the server sends it
	uint32_t minToServer; // layout size when the client sends it
};

// Variable-length types list their smallest payload (goodbye, inventory, equipment: 0; lispRecvSExpr: the id).
constexpr std::array<catEntry, MSG_TYPE_COUNT> catalogue = {{
	{"keepalive", BOTH, 0, 0},
	{"playerPos", TO_CLIENT, 36, 0},
	{"requestChungus", TO_SERVER, 0, 4},
	{"placeBlock", TO_SERVER, 0, 8},
	{"mineBlock", BOTH, 8, 8},
	{"goodbye", BOTH, 0, 0},
	{"blockMiningUpdate", TO_CLIENT, 12, 0},
	{"setChungusLoaded", TO_CLIENT, 4, 0},
	{"beingGotHit", TO_CLIENT, 12, 0},
	{"setTime", TO_CLIENT, 4, 0},
	{"itemDropNew", TO_SERVER, 0, 32},
	{"grenadeNew", TO_SERVER, 0, 36},
	{"beamblast", TO_SERVER, 0, 32},
	{"playerMoveDelta", TO_CLIENT, 24, 0},
	{"charaterUpdate", BOTH, 64, 60},
	{"charaterName", TO_CLIENT, 36, 0},
	{"chatMsg", BOTH, 256, 256},
	{"dyingMsg", TO_SERVER, 0, 256},
	{"chunkData", TO_CLIENT, 4104, 0},
	{"setPlayerCount", TO_CLIENT, 4, 0},
	{"playerPickupItem", TO_CLIENT, 4, 0},
	{"explode", TO_CLIENT, 16, 0},
	{"grenadeUpdate", TO_CLIENT, 28, 0},
	{"fxBeamBlaster", BOTH, 32, 32},
	{"msgItemDropUpdate", TO_CLIENT, 32, 0},
	{"msgBeingDamage", BOTH, 24, 24},
	{"chungusUnsubPlayer", TO_SERVER, 0, 4},
	{"characterSetData", TO_CLIENT, 16, 0},
	{"characterSetInventory", BOTH, 0, 0},
	{"animalSync", TO_CLIENT, 68, 0},
	{"dirtyChunk", TO_SERVER, 0, 8},
	{"pingPong", BOTH, 0, 0},
	{"fxAnimalDied", TO_CLIENT, 20, 0},
	{"characterSetEquipment", BOTH, 0, 0},
	{"itemDropPickup", TO_SERVER, 0, 2},
	{"ropeUpdate", BOTH, 16, 16},
	{"projectileUpdate", BOTH, 40, 40},
	{"fxProjectileHit", BOTH, 16, 16},
	{"fireRecvUpdate", BOTH, 12, 12},
	{"lispRecvSExpr", BOTH, 1, 1},
	{"weatherRecvUpdate", TO_CLIENT, 40, 0},
	{"rainRecvUpdate", TO_CLIENT, 12, 0},
	{"throwableRecvUpdate", BOTH, 48, 48},
	{"RequestSpawnPos", TO_SERVER, 0, 0},
	{"LZ4 Message", TO_CLIENT, 0, 0},
}};

} // namespace

uint64_t networkShortCount[256];
uint64_t networkRangeCount[256];
uint64_t recvBytesCurrentSession;
uint64_t recvUncompressedBytesCurrentSession;
uint64_t sentBytesCurrentSession;

const char *networkGetMessageName(unsigned type) {
	if (type >= MSG_TYPE_COUNT) return "Unknown";
	return catalogue[type].name;
}

bool networkAccepts(packetDir dir, unsigned type) {
	if (type >= MSG_TYPE_COUNT) return false;
	const catDir d = catalogue[type].dir;
	if (d == BOTH) return true;
	return dir == PACKET_TO_CLIENT ? d == TO_CLIENT : d == TO_SERVER;
}

// A type that does not flow in dir has size 0 here, as does an unknown one, so 0 does not mean
// accepted; networkAccepts answers that. charaterUpdate shows why there are two columns: 64 bytes
// to the client, 60 to the server.
uint32_t networkMinPayload(packetDir dir, unsigned type) {
	if (type >= MSG_TYPE_COUNT) return 0;
	return dir == PACKET_TO_CLIENT ? catalogue[type].minToClient : catalogue[type].minToServer;
}

bool networkBeingInRange(uint32_t being) {
	// A being keeps its kind in the top 8 bits and its pool index in the low 24. 0x02000FFF is
	// kind 2 with index 4095 and passes, while 0x02001000 has index 4096, equal to NET_ANIMAL_MAX,
	// and fails.
	const uint32_t index = being & 0xFFFFFF;
	switch (being >> 24) {
	case 1: return index < NET_CLIENT_SLOTS;
	case 2: return index < NET_ANIMAL_MAX;
	case 3: return index < NET_HOOK_MAX;
	case 4: return index < NET_GRENADE_MAX;
	case 5: return index < NET_PROJECTILE_MAX;
	case 6: return index < NET_ITEM_DROP_MAX;
	case 7: return index < NET_FIRE_MAX;
	default: return true;
	}
}

// The 8-bit type can't leave the 256-entry table, so types outside the catalogue are counted
// without a check.
void nprofAddPacket(uint8_t type, uint32_t len) {
	nprofEntryList[type].total += len;
	nprofEntryList[type].count += 1;
}

void networkCountersReset() {
	nprofReset();
	memset(networkShortCount, 0, sizeof(networkShortCount));
	memset(networkRangeCount, 0, sizeof(networkRangeCount));
}

void networkTrafficReset() {
	recvBytesCurrentSession             = 0;
	recvUncompressedBytesCurrentSession = 0;
	sentBytesCurrentSession             = 0;
}

size_t networkNameLine(char *out, size_t cap, const char *name) {
	const int n = snprintf(out, cap, "%.32s\n", name);
	// snprintf returns the length the full text would have, so n >= cap means it was cut. The
	// longest line is 32 characters and the newline, 33 bytes, plus the terminating NUL.
	if (n < 0 || static_cast<size_t>(n) >= cap) return 0;
	return static_cast<size_t>(n);
}

size_t networkHandshakeEnd(const uint8_t *buf, size_t len, bool *websocket) {
	*websocket = false;
	// Also keeps the "GET " comparison below within the received bytes.
	if (len < 4) return 0;
	for (size_t i = 0; i + 4 <= len; i++) {
		// "NATIVE\r\n\r\n" matches at i = 6 and returns 10, the whole preamble; what follows it
		// stays for networkNameLineRead.
		if (memcmp(buf + i, "\r\n\r\n", 4) == 0) {
			*websocket = memcmp(buf, "GET ", 4) == 0;
			return i + 4;
		}
	}
	return 0;
}

size_t networkNameLineRead(const uint8_t *buf, size_t len, char name[32]) {
	const void *nl = memchr(buf, '\n', len);
	if (!nl) return 0;
	const size_t line = static_cast<size_t>(static_cast<const uint8_t *>(nl) - buf);
	// An overlong line is cut but still dropped whole: of 40 characters 31 are kept and 41 bytes
	// are consumed, so the rest can't be read as messages.
	const size_t keep = line < NET_NAME_MAX ? line : NET_NAME_MAX;
	// Clearing all 32 bytes first supplies the NUL, as at most 31 are copied over them.
	memset(name, 0, 32);
	memcpy(name, buf, keep);
	return line + 1;
}
