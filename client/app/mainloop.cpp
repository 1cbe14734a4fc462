// The client's frame loop.
#include "client/app/mainloop.h"

#include "client/app/client.h"
#include "client/app/launcher.h"
#include "client/app/network.h"
#include "client/app/sender.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/distance.h"
#include "common/game/character.h"
#include "common/platform/socket.h"

#include <algorithm>

// Runs the client frame by frame, calling other modules through the hooks in frameServices.
// Outside a game, a frame takes input, updates the menu and draws. In a game, received messages
// are handled before simulation and drawing, and a second exchange sends what the frame queued.
// After quit, frames continue until gameRunning clears.
frameServicesT frameServices;

static void call(void (*fn)()) {
	if (fn) fn();
}

void mainloopOverflowCheck() {
	if (!chnkChngOverflow) return;
	chnkChngOverflow = 0;
	// The cap applies after the tenth is taken: 500 becomes 450, but 1000 becomes 512, not 900.
	setRenderDistance(std::min(renderDistance * 0.9f, 512.f));
}

void worldFreeFarChungi() {
	if (!world || !player) return;
	const vec p     = player->pos;
	const float max = renderDistance + 256.f;
	for (u32 i = 0; i < chungusCount; i++) {
		chungus *c = &chungusList[i];
		// Records on the free list are in no table cell; a cell holding this record means it is in use.
		if (world[c->x][c->y & 127][c->z] != c) continue;
		const float dx = static_cast<float>(c->x) * 256.f + 128.f - p.x;
		const float dy = static_cast<float>(c->y) * 256.f + 128.f - p.y;
		const float dz = static_cast<float>(c->z) * 256.f + 128.f - p.z;
		const float d2 = std::max(dx * dx + dy * dy + dz * dz, 0.f);
		if (d2 <= max * max) continue;
		// Copied before the release returns the record to its pool, because the unsubscribe
		// message still needs the cell.
		const u8 x = c->x, y = c->y, z = c->z;
		worldChungusRelease(c);
		msgSendChungusUnsub(x, y, z);
	}
}

void mainloopFrame() {
	call(frameServices.handleEvents);
	if (!gameRunning) {
		call(frameServices.menuUpdate);
		call(frameServices.renderFrame);
		return;
	}
	singleplayerUpdate();
	clientTranceive();
	if (player) {
		playerChunkActiveUpdate(player->pos);
		if (!(player->flags & CHAR_F_UNSPAWNED) && playerChunkActive) call(frameServices.playerUpdate);
	}
	worldUpdate();
	call(frameServices.renderFrame);
	// Runs before the far cells are freed, so a reduced view distance already shrinks the kept
	// radius this frame.
	mainloopOverflowCheck();
	worldFreeFarChungi();
	clientTranceive();
	if (quit) {
		if (serverSocket == SOCKET_NONE) {
			// Nothing to say goodbye to (the server never came up): the game simply ends.
			if (singleplayer) closeSingleplayerServer();
			clientGameEnded();
		} else {
			clientGoodbye();
		}
	}
}

void mainloop() {
	while (!quit || gameRunning) mainloopFrame();
}
