// The client's end of the connection: connecting and greeting the server, the send buffer every client
// message goes through, the per-frame exchange with its receive buffer, framing and ping time-out, and
// dropping the connection together with the client world.
#pragma once
#include "client/game/session.h"
#include "common/game/network.h"
#include "common/game/util.h"

#include <cstddef>

constexpr u32 CLIENT_SEND_BUF      = 65536;
constexpr u32 CLIENT_MSGS_PER_CALL = 4096;    // messages framed per clientTranceive
constexpr u64 CLIENT_PING_TIMEOUT  = 60000;   // ms without a pingPong before the server counts as gone
constexpr u16 CLIENT_SERVER_PORT   = 6309;

extern int serverSocket;          // SOCKET_NONE (-1) without a connection
extern char serverName[64];       // host to connect to
extern char playerName[32];       // at most 27 characters
extern u8 sendBuf[CLIENT_SEND_BUF];
extern u32 sendBufLen, sendBufSent;
extern u8 recvBuf[NET_CLIENT_RECV_BUF];   // zero pages until used
extern u32 recvBufLen;
extern u8 packetBuffer[NET_PACKET_BUFFER];   // scratch for building one message
extern u64 lastPing;              // clientClockMs of the last pingPong (set at connect)
extern u64 lastLatency;           // running latency figure, ms
extern bool goodbyeSent;

// The port clientInit connects to in multiplayer: always CLIENT_SERVER_PORT in the game; tests point it at
// their own server.
extern u16 clientServerPort;
// The port of the singleplayer launcher's child, which clientInit joins in its place while it is not 0.
extern u16 clientSingleplayerPort;
// Milliseconds for the ping time-out and the latency figure; tests put their own clock here.
extern u64 (*clientClockMs)();
// How long a message that does not fit the send buffer may wait for the server to read before the
// connection is dropped.
extern u32 clientSendWaitMs;

// Why the last connection failed or ended ("Server timed out", a goodbye's reason, ...); "" when it did
// not. Kept for the menu's error line.
extern char clientLastError[256];

// Hooks the client program sets (null: nothing happens). The menus show errors and open the main menu;
// the script runtime fires "on-join" and completes console requests.
extern void (*clientMenuSetError)(const char *text);
extern void (*clientOpenMainMenu)();
extern void (*clientOnJoin)();                                      // fires (event-fire "on-join")
extern void (*clientConsoleReply)(const char *name, const char *text);   // name "SEv%03u" of the request

// Connects to serverName and greets it (preamble and name line). Does nothing while a connection exists.
// Failures go to clientMenuSetError and clientLastError ("Error opening socket", "Error, no such host").
void clientInit();
// Appends one built message; flushes first when it does not fit. Returns false when nothing was queued:
// no connection, or the server did not read within clientSendWaitMs (the connection is then dropped).
bool queueToServer(const void *data, size_t len);
bool packetQueueToServer(size_t len);   // the message built in packetBuffer
// Sends pending bytes; does nothing without a socket. A send error drops the connection.
void clientWrite();
// The per-frame exchange: time-out, receive, framing (at most CLIENT_MSGS_PER_CALL messages), the own
// ropes' updates, send.
void clientTranceive();
// Frames and handles the whole messages in recvBuf (the receive step of clientTranceive).
void clientParse();
// Drops the connection and the client world, resets the player and opens the main menu.
void clientFree();
// Counts clientFree calls: a handler that sees it change knows the connection ended under it.
extern u32 clientFreeSerial;
// The last connection ended from the server's side: it closed or reset it, or a send found it gone (set
// before clientFree runs its hooks, cleared by clientInit).
extern bool clientClosedByServer;
// Resets every global of this module and the hooks (tests).
void clientNetworkReset();
