// The client's session state; its writers are the network client and the start-up.
#include "client/game/session.h"

i32 connectionState = 0;
u8 gameRunning      = 0;
