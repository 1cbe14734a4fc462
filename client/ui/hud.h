// The heads-up display of a running game, rebuilt every frame into the interface's text mesh: the screen
// overlay, hearts, status line, version label, hook target, frame rate, other players, ping warnings, the
// debugging overlay with its animal details, the ammunition counter and the chat log.
#pragma once
#include "common/game/util.h"

struct textMesh;
struct widget;

// What the display reads from modules above the interface; the client program points these at the network
// client's, the options' and the chat's records at start-up, the inventory and chat screens at their
// panels. A null entry leaves its part out (or counts as 0).
struct hudSourcesT {
	const u64 *lastPing;             // uiClockMs time of the server's last ping answer; 0 = none yet
	const u64 *lastLatency;          // ms
	const bool *goodbyeSent;
	const u8 *debugInfo;             // the debugging overlay is on
	const char (*chatLog)[256];      // HUD_CHAT_LINES lines, oldest first
	const char (*playerNames)[32];   // by server slot
	const widget *inventoryPanel;    // its height lifts the ammunition counter
	const widget *chatPanel;         // its height lifts the chat log
};
extern hudSourcesT hudSources;
constexpr int HUD_CHAT_LINES = 12;

// The display for a window of w x h pixels, appended to m. Ends with the mesh's font at 0.
void hudDraw(textMesh *m, int w, int h);
// Five hearts of 4 points each from (x, y); the heart in which hp ends is half again as big and, with pulse,
// glows.
void drawSingleHealthbar(textMesh *m, int hp, int x, int y, int size, bool pulse);
// The screen overlay's colour now (on the tick's clock), faded from its source to its target; a fade whose
// end is not after its start counts as finished.
u32 getOverlayColor();

void hudReset();   // frame counter and sources back to their start (tests)
