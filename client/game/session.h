// The client's game session as every client module sees it: the connection's state and whether a game runs.
#pragma once
#include "common/game/util.h"

extern i32 connectionState;   // 0 none, 1 connected and greeted, 2 joined (the network client sets it)
extern u8 gameRunning;        // a game (world and connection) is running (the start-up and menus set it)
