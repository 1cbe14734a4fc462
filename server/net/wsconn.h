// The WebSocket side of a server connection: answering the upgrade, a frame buffer per slot that received
// bytes go to, and unwrapping its frames into the slot's receive buffer.
#pragma once
#include "common/game/util.h"

#include <cstddef>

// The upgrade request is recvBuf[0, headLen) of the slot (up to and including the empty line). With a
// Sec-WebSocket-Key the reply is sent and CLIENT_F_WEBSOCKET set; without one nothing happens (the peer is
// then read as native). A failed reply closes the slot.
void serverParseWebSocketHeader(u32 slot, size_t headLen);

// Bytes that arrived after the upgrade's empty line are frames already: after the handshake bytes are
// dropped, the rest of recvBuf moves into the slot's frame buffer.
void serverWebSocketTakeLeftover(u32 slot);

// Where a WebSocket slot's received bytes go: the frame buffer's free part and its length to advance.
u8 *serverWebSocketRecvSpace(u32 slot, u32 *space, u32 **len);

// Unwraps the complete frames (at most 16) into recvBuf; a refused frame closes the slot.
void serverParseWebSocketPacket(u32 slot);
