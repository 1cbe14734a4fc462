// The client's view of players: its own character and the characters of the other server slots.
#pragma once
#include "common/game/util.h"

struct character;

constexpr u32 PLAYER_SLOTS = 32;   // server client slots
extern character *player;          // the own character
extern character *playerList[PLAYER_SLOTS];   // by server slot
extern int playerID;               // own server slot, -1 until the server assigns one

void playerListReset();
