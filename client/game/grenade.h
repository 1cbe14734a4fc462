// The client's grenades: the server's updates and the tick's pass that spins them and lets them smoke.
#pragma once
#include "common/game/itemdrop.h"
#include "common/game/messages.h"

struct mesh;

// grenadeUpdate: the server's count, then grenade index, its entity made with mesh m when it has none.
void grenadeUpdateFromServer(const msgGrenadeUpdate &msg, mesh *m);
void grenadeUpdateAll();
