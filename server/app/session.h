// A connection as a player: the body and the script closure a socket gets, admission with the player
// file, the join line, goodbye, the leave with its saves, and the wiring of the network server's hooks
// to these, to the message handlers and to streaming.
#pragma once
#include "common/game/util.h"

struct character;

// The save files: the player file is read at admission and written when a joined player leaves, the
// world is saved when a joined connection closes. The save-file modules by default (characterLoadData,
// characterSaveData, bigchungusSafeSave); tests may record instead.
struct serverSaveHooks {
	bool (*playerLoad)(character *c, const char *name);   // false: missing, empty or unreadable
	bool (*playerSave)(const character *c, const char *name);
	u32 (*worldSave)(bool force);
};
extern serverSaveHooks serverSave;

// Points serverConn at the session, the message handlers and the streaming steps.
void sessionInstall();
// Gives back every slot's body and closure, then empties the table (serverReset); no quit request.
void sessionReset();

// A joined client said goodbye: answered and closed on a dedicated server; a singleplayer server quits
// once its only client says it.
void serverGoodbye(u32 slot);
