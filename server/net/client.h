// The network server's connection table: the 32 client records, the transport they read and write
// through, accepting a connection, the message loop, closing, and serverHandleEvents, the one pass of
// network work the main loop runs. What a connection means to the game (a body, a script closure, the
// player file, the messages' handlers, streaming) the layers above set as hooks at start-up.
#pragma once
#include "common/game/util.h"

#include <sys/types.h>

struct character;
struct lClosure;
struct packet;

enum : i32 { CS_PLAYING = 0, CS_HANDSHAKE = 1, CS_CLOSED = 2, CS_INTRO = 3 };

enum : u32 {
	CLIENT_F_WEBSOCKET = 0x1,   // arrived through a WebSocket upgrade
	CLIENT_F_UPDATED   = 0x2,   // a charaterUpdate arrived since the last synchronisation pass
	CLIENT_F_DROP      = 0x4,   // its socket failed or its buffer stayed full: closed at the next safe point
};

constexpr u32 CLIENT_MAX              = 32;
constexpr u32 CLIENT_CHUNGUS_REQUESTS = 128;
constexpr u32 CLIENT_CHUNK_QUEUE      = 8192;
constexpr u32 CLIENT_RECV_BUF         = 65536;
constexpr u32 CLIENT_SEND_BUF         = 4194304;
constexpr u64 CLIENT_INTRO_TIMEOUT_MS = 10000;   // handshake and name line must be complete by then
constexpr u64 CLIENT_SILENT_TIMEOUT_MS = 60000;  // a joined client silent this long is gone (the client's own limit)
constexpr u16 CHUNK_QUEUE_MARKER      = 255;     // kind of a chunkQueue entry: the chungus is complete
// Chunk bytes one serverHandleEvents call hands to all streaming slots together, shared out among the slots
// with chunks or requests waiting, at least STREAM_SLOT_BYTES each, taking turns when that is more than the
// call has; and the time it may spend on them, whichever ends first: the messages of every client are read
// and answered between two such slices, and no stream starves another. A slice of one slot is large enough
// to be worth its send and compression.
constexpr u32 STREAM_CALL_BYTES       = 4 * 1024 * 1024;
constexpr u32 STREAM_SLOT_BYTES       = 128 * 1024;
constexpr u64 STREAM_CALL_NS          = 1500000;
// Chungus requests one call serves whose chungus must first be generated or read from its file.
constexpr u32 STREAM_CALL_LOADS       = 1;

struct chungusRequest {
	u8 x, y, z, pad;
};
struct chunkQueueEntry {
	u16 x, y, z, kind;   // kind 0: chunk with origin x, y, z; CHUNK_QUEUE_MARKER: chungus x, y, z
};

struct client {
	char name[32];                    // NUL-terminated, at most 31 characters
	struct character *character;      // null when the pool was full
	i32 state;
	u32 flags;
	u32 syncCount;
	int socket;                       // -1 once closed; never closed twice
	i64 lastPing;                     // monotonic ms of the last pingPong, 0 before the first
	u32 fireCursor;
	u32 projectileCursor;
	u32 throwablePhase;
	u32 animalFarCursor, animalNearCursor;
	i32 animalBudget;
	u32 itemDropPriorityCount;
	u16 itemDropPriority[128];
	u32 itemDropCursor;
	u32 itemDropBudget;
	u32 chungusRequestCount;
	chungusRequest chungusRequests[CLIENT_CHUNGUS_REQUESTS];
	u32 chunkQueueLen;
	u32 flushCount;
	u32 streamSent;                   // chunk bytes queued chunks handed to it in the current call
	chunkQueueEntry chunkQueue[CLIENT_CHUNK_QUEUE];
	lClosure *cl;                     // the connection's script closure, where pid is the slot
	u64 acceptedAt;                   // monotonic ms of the accept
	u64 lastRecvAt;                   // monotonic ms of the last bytes received (the accept before any)
	u32 recvOffset;
	u32 recvBufLen;
	u8 *recvBuf;                      // CLIENT_RECV_BUF bytes, owned by the slot for the program's life
	u32 sendBufSent, sendBufLen, sendBufCompressed;
	u8 *sendBuf;                      // CLIENT_SEND_BUF bytes, likewise
};

extern client clients[CLIENT_MAX];
extern u32 clientCount;   // one more than the highest slot that is not closed

// Chunks or chungus requests wait for the slot's stream.
inline bool clientStreamPending(const client &c) { return c.chunkQueueLen > 0 || c.chungusRequestCount > 0; }

// The streaming a call of serverHandleEvents still allows. Outside such a call (or with on false) streaming
// is not limited.
struct serverStreamLimit {
	bool on;
	u32 sliceBytes;   // chunk bytes each slot may be handed from its queue in this call
	u32 bytesLeft;    // chunk bytes all slots together may still be handed in this call
	u32 loadsLeft;    // requests that may still bring their chungus into memory in this call
	u64 deadlineNs;   // serverStreamClockNs at which the call stops handing out chunks
};
extern serverStreamLimit serverStreamLimits;
// The clock of the streaming deadline: platformMonoNs; tests that count bytes per call hold it still.
extern u64 (*serverStreamClockNs)();
// The call's bytes or its time are spent.
inline bool serverStreamSpent() {
	return serverStreamLimits.bytesLeft == 0 || serverStreamClockNs() >= serverStreamLimits.deadlineNs;
}

// Results of the transport's send and receive below 0; a positive result is the count of bytes moved.
constexpr ssize_t SERVER_IO_AGAIN  = -1;   // would block: try again later
constexpr ssize_t SERVER_IO_CLOSED = -2;   // receive: the peer closed
constexpr ssize_t SERVER_IO_ERROR  = -3;   // anything else

// What the server needs of a socket: the platform's socket layer unless a test points it at pipes.
struct serverTransport {
	ssize_t (*send)(int fd, const void *data, size_t len);
	ssize_t (*recv)(int fd, void *buf, size_t cap);
	void (*close)(int fd);
	int (*lastError)();   // errno of the last failure, for the messages
};
extern serverTransport serverIO;

// Monotonic milliseconds for every timer of the network server (keep-alive, pings, time-outs); tests may
// point it at a clock of their own.
extern u64 (*serverNowMs)();

// The points of a connection's life where the game takes part. A null entry does nothing.
struct serverConnHooks {
	void (*accepted)(u32 slot);                  // a socket took the slot (state CS_HANDSHAKE)
	void (*admit)(u32 slot);                     // its name line arrived and is not in use (CS_PLAYING)
	bool (*handle)(u32 slot, const packet &p);   // one message of a joined slot; false when it closed the slot
	void (*sync)(u32 slot);                      // it sent its state since its last synchronisation pass
	void (*stream)(u32 slot);                    // it is joined and about to be flushed with bytes pending
	void (*leave)(u32 slot, bool joined);        // closing, socket already shut: the body and its file
	void (*closed)(u32 slot, bool joined);       // closed and announced: the script closure, the world save
};
extern serverConnHooks serverConn;

// The listening socket (-1 while there is none).
extern int serverSocket;
// Opens the listening socket on the port (IPv4, every local address or only 127.0.0.1, address reuse,
// non-blocking, backlog 128); false with the failing step's message. Port 0 takes a free port (serverPort
// tells).
bool serverListen(u16 port, bool loopbackOnly = false);
u16 serverPort();
// Closes the listening socket.
void serverShutdownListen();

// Empties the table (every slot closed, buffers kept) and the network server's timers. Sockets, bodies
// and closures are left to the caller (the session gives the last two back first).
void serverReset();

// Takes a connected, non-blocking socket into a slot: the next one, else the lowest closed one; with none
// free the socket is closed at once. Returns the slot or -1.
int serverAcceptSocket(int fd);

// One pass of network work: accept, receive, parse by state, keep-alive, synchronisation, chunk streaming
// and flushing, then the connections that failed are closed; after a long streaming slice, the messages
// that arrived meanwhile (serverHandleMessages).
void serverHandleEvents();
// The messages only: accept, receive, parse and keep-alive, then the answers flushed. The synchronisation
// and streaming wait for the next serverHandleEvents: for the gaps in long work, where the clients'
// messages must not wait but the rest can.
void serverHandleMessages();

// Closes a slot for good: its socket (once), the body (serverConn.leave), the leave line of a joined
// player, the player count and names to everybody, clientCount, then serverConn.closed.
void serverCloseClient(u32 slot);

// The slot's send and receive failed for good, or it stalled: mark it for closing at the next safe point.
void serverDropLater(u32 slot);

// Closes the slot's socket once; a second call does nothing.
void serverCloseSocket(u32 slot);
