// The message catalogue both programs share: type numbers, names, which side accepts what, payload sizes,
// the pool limits that indices in messages are checked against, the receive counters, and the texts that
// open a connection (native preamble, name line).
#pragma once
#include <cstddef>
#include <cstdint>

enum networkMsgType : uint8_t {
	MSG_KEEPALIVE               = 0,
	MSG_PLAYER_POS              = 1,
	MSG_REQUEST_CHUNGUS         = 2,
	MSG_PLACE_BLOCK             = 3,
	MSG_MINE_BLOCK              = 4,
	MSG_GOODBYE                 = 5,
	MSG_BLOCK_MINING_UPDATE     = 6,
	MSG_SET_CHUNGUS_LOADED      = 7,
	MSG_BEING_GOT_HIT           = 8,
	MSG_SET_TIME                = 9,
	MSG_ITEM_DROP_NEW           = 10,
	MSG_GRENADE_NEW             = 11,
	MSG_BEAMBLAST               = 12,
	MSG_PLAYER_MOVE_DELTA       = 13,
	MSG_CHARACTER_UPDATE        = 14,
	MSG_CHARACTER_NAME          = 15,
	MSG_CHAT                    = 16,
	MSG_DYING                   = 17,
	MSG_CHUNK_DATA              = 18,
	MSG_SET_PLAYER_COUNT        = 19,
	MSG_PLAYER_PICKUP_ITEM      = 20,
	MSG_EXPLODE                 = 21,
	MSG_GRENADE_UPDATE          = 22,
	MSG_FX_BEAM_BLASTER         = 23,
	MSG_ITEM_DROP_UPDATE        = 24,
	MSG_BEING_DAMAGE            = 25,
	MSG_CHUNGUS_UNSUB_PLAYER    = 26,
	MSG_CHARACTER_SET_DATA      = 27,
	MSG_CHARACTER_SET_INVENTORY = 28,
	MSG_ANIMAL_SYNC             = 29,
	MSG_DIRTY_CHUNK             = 30,
	MSG_PING_PONG               = 31,
	MSG_FX_ANIMAL_DIED          = 32,
	MSG_CHARACTER_SET_EQUIPMENT = 33,
	MSG_ITEM_DROP_PICKUP        = 34,
	MSG_ROPE_UPDATE             = 35,
	MSG_PROJECTILE_UPDATE       = 36,
	MSG_FX_PROJECTILE_HIT       = 37,
	MSG_FIRE_UPDATE             = 38,
	MSG_LISP_SEXPR              = 39,
	MSG_WEATHER_UPDATE          = 40,
	MSG_RAIN_UPDATE             = 41,
	MSG_THROWABLE_UPDATE        = 42,
	MSG_REQUEST_SPAWN_POS       = 43,
	MSG_LZ4                     = 44,
};
constexpr unsigned MSG_TYPE_COUNT = 45; // types at and above are counted and ignored

// Which way a stream flows. The client reads a PACKET_TO_CLIENT stream, the server a PACKET_TO_SERVER one.
enum packetDir : uint8_t { PACKET_TO_CLIENT = 0, PACKET_TO_SERVER = 1 };

// "Unknown" for every type outside the catalogue. Static strings.
const char *networkGetMessageName(unsigned type);
// Whether the receiving side of a stream flowing in dir accepts the type (types 45+ are never accepted).
bool networkAccepts(packetDir dir, unsigned type);
// Smallest payload the type's layout needs when it flows in dir; readers refuse anything shorter.
uint32_t networkMinPayload(packetDir dir, unsigned type);

// Pool sizes that indices and counts in messages address.
constexpr uint32_t NET_CLIENT_SLOTS      = 32;    // server connection slots; playerList on the client
constexpr uint32_t NET_INVENTORY_SLOTS   = 40;
constexpr uint32_t NET_EQUIPMENT_SLOTS   = 3;
constexpr uint32_t NET_BLOCK_MINING_MAX  = 4096;  // the client's blockMiningList
constexpr uint32_t NET_ANIMAL_MAX        = 4096;
constexpr uint32_t NET_ITEM_DROP_MAX     = 16384;
constexpr uint32_t NET_THROWABLE_MAX     = 2048;
constexpr uint32_t NET_GRENADE_MAX       = 512;
constexpr uint32_t NET_PROJECTILE_MAX    = 8192;
constexpr uint32_t NET_FIRE_MAX          = 16384;
constexpr uint32_t NET_HOOK_MAX          = 128;
constexpr uint32_t NET_ROPE_MAX          = 512;
constexpr uint32_t NET_CHAT_TEXT_MAX     = 253;   // characters of chatMsg and dyingMsg text
constexpr uint32_t NET_NAME_MAX          = 31;    // characters of a player name on the wire
constexpr uint32_t NET_LISP_TEXT_MAX     = 4122;  // characters of one lispRecvSExpr text
constexpr uint32_t NET_GOODBYE_TEXT_MAX  = 255;   // characters of a goodbye reason kept by the reader
constexpr uint32_t NET_PACKET_BUFFER     = 4128;  // scratch buffer for one built message (packetBuffer)
constexpr uint32_t NET_CLIENT_RECV_BUF   = 4194304; // the client's receive buffer
constexpr uint32_t NET_SERVER_RECV_BUF   = 65536;   // the server's per-connection receive buffer
constexpr uint32_t NET_CONTAINER_BUF     = 4194304; // decompressed content of one LZ4 Message

// Whether the pool index of a being fits the pool of its kind (0, the null being, and unknown kinds pass:
// their handlers decide). A character being carries the server's client slot.
bool networkBeingInRange(uint32_t being);

// Counts one received message in the network profiler (nprofEntryList: total bytes and count per type).
void nprofAddPacket(uint8_t type, uint32_t len);

// Messages refused by a reader, per type: too short for their layout, or an index or count outside its pool.
extern uint64_t networkShortCount[256];
extern uint64_t networkRangeCount[256];
void networkCountersReset();

// Client traffic counters, reset at every connection.
extern uint64_t recvBytesCurrentSession;             // bytes taken from the socket
extern uint64_t recvUncompressedBytesCurrentSession; // 4 + len of every message handled, containers' contents too
extern uint64_t sentBytesCurrentSession;             // bytes the socket accepted
void networkTrafficReset();

// Opening a connection: the client sends the preamble, then the name line.
constexpr const char networkNativePreamble[] = "NATIVE\r\n\r\n";
constexpr size_t networkNativePreambleLen     = 10;
// Writes "%.32s\n" of name into out; returns its length, 0 when out is too small (needs up to 34 bytes).
size_t networkNameLine(char *out, size_t cap, const char *name);
// Server side of the handshake: the length of the bytes up to and including the first "\r\n\r\n", 0 while
// there is none. *websocket tells whether they begin with "GET " (an upgrade request).
size_t networkHandshakeEnd(const uint8_t *buf, size_t len, bool *websocket);
// Server side of the introduction: once buf holds a "\n", copies the first min(line, 31) bytes into name
// (NUL-terminated, zero-padded to 32) and returns the bytes to drop (the line and its "\n"); else 0.
size_t networkNameLineRead(const uint8_t *buf, size_t len, char name[32]);
