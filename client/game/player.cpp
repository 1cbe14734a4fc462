// Player slots of the client.
#include "client/game/player.h"

#include "common/game/being.h"

// Holds the client's character pointers by server slot and maps a character back to its wire being
// by searching them.
character *player = nullptr;
character *playerList[PLAYER_SLOTS];
int playerID = -1;

void playerListReset() {
	player = nullptr;
	for (character *&c : playerList) c = nullptr;
	playerID = -1;
}

u32 playerBeingOf(const character *c) {
	if (!c) return 0;
	// Decided before the search, so an own character without a slot gives 0 even if listed.
	if (c == player) return playerID >= 0 ? beingNew(BEING_CHARACTER, (u32)playerID) : 0;
	for (u32 i = 0; i < PLAYER_SLOTS; i++)
		if (playerList[i] == c) return beingNew(BEING_CHARACTER, i);
	return 0;
}
