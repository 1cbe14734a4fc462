// The client's view of players: its own character and the characters of the other server slots.
#pragma once
#include "common/game/util.h"

struct character;

constexpr u32 PLAYER_SLOTS = 32;   // server client slots
extern character *player;          // the own character
extern character *playerList[PLAYER_SLOTS];   // by server slot
extern int playerID;               // own server slot, -1 until the server assigns one

// The being that names c on the wire: BEING_CHARACTER | its server slot (the own player's is playerID),
// 0 for a character that holds no slot (the own player before the server assigned one).
u32 playerBeingOf(const character *c);

void playerListReset();
