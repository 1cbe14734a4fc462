// Player slots of the client.
#include "client/game/player.h"

character *player = nullptr;
character *playerList[PLAYER_SLOTS];
int playerID = -1;

void playerListReset() {
	player = nullptr;
	for (character *&c : playerList) c = nullptr;
	playerID = -1;
}
