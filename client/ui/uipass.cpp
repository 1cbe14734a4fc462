// The interface pass: everything two-dimensional, drawn last in the frame.
#include "client/ui/uipass.h"

#include <cstring>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/render/fpsitem.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "client/render/textmesh.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "client/ui/hud.h"
#include "client/ui/inventory.h"
#include "client/ui/widget.h"
#include "client/ui/widgetdraw.h"
#include "common/game/block.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/recipe.h"

// Draws the flat interface over the frame and keeps track of the pointer. renderUI collects the
// heads-up display, widgets, held item and popups in guim, draws that mesh, and then handles the
// crosshair and the cursor. The focus decides mouseHidden, which in turn chooses what is drawn for
// the pointer. The pointer is read at the end, so the widgets of one frame work with the position
// and button times found in the frame before. resizeUI supplies the projection in window pixels.
uiPlatformT uiPlatform;

void resizeUI() {
	// A window size of 0 counts as 1, which avoids a division by zero below.
	const float w = (float)(screenWidth > 0 ? screenWidth : 1), h = (float)(screenHeight > 0 ? screenHeight : 1);
	memset(matOrthoProj, 0, sizeof matOrthoProj);
	matOrthoProj[0]  = 2.f / w;
	// The minus sign puts y = 0 at the top. In an 800 x 600 window, pixel (0, 0) maps to (-1, 1),
	// (400, 300) to (0, 0) and (800, 600) to (1, -1).
	matOrthoProj[5]  = -2.f / h;
	matOrthoProj[10] = -2.f / 17.f;   // depth -1..16
	matOrthoProj[12] = -1.f;
	matOrthoProj[13] = 1.f;
	matOrthoProj[14] = -15.f / 17.f;
	matOrthoProj[15] = 1.f;
	chatResize();
	lispPanelResize();
	initInventory();
}

// The game view captures the pointer; anything else gives it back where it was.
static void mouseCaptureUpdate() {
	// The first test matters while no game screen exists: two null pointers would otherwise
	// compare as equal.
	const bool game = widgetFocused && widgetFocused == widgetGameScreen;
	// The hook is called only when the state changes, not every frame.
	if (game && !mouseHidden) {
		mouseHidden = 1;
		if (uiPlatform.mouseCapture) uiPlatform.mouseCapture(true, screenWidth / 2, screenHeight / 2);
	} else if (!game && mouseHidden) {
		mouseHidden = 0;
		if (uiPlatform.mouseCapture) uiPlatform.mouseCapture(false, mousex, mousey);
	}
}

// The name above a slot, centred on it and kept inside the window.
static void popupItemSlot(textMesh *m, const item *itm, int x, int y, int w) {
	if (!itm || itemIsEmpty(*itm)) return;
	const char *name = inventoryItemName(itm->ID);
	if (!name || !name[0]) return;
	const int l  = (int)strnlen(name, 256);
	// 16 pixels a character plus 8 on each side. A name of 4 letters is 80 wide; above a slot at x
	// = 100 with width 64 it starts at 92, so both are centred on 132.
	const int bw = 16 * (l + 1);
	int bx       = x + w / 2 - 8 * (l + 1);
	if (bx > screenWidth - bw) bx = screenWidth - bw;
	// The left edge is tested last, so a name wider than the window starts at 0 and shows its
	// beginning.
	if (bx < 0) bx = 0;
	int by = y - 32;
	if (by > screenHeight - 32) by = screenHeight - 32;
	if (by < 0) by = 0;
	textMeshVGradient(m, bx, by, bw, 32, 0xcc111111, 0xcc444444);
	textMeshPrintfPS(m, bx + 8, by + 8, 2, "%.*s", l, name);
}

static void drawPopups(textMesh *m) {
	for (u32 i = 0; i < popupQueueLength && i < POPUP_QUEUE_MAX; i++) {
		const popupEntry &e = popupQueue[i];
		if (e.wid && e.wid->type == WT_ITEM_SLOT) popupItemSlot(m, static_cast<const item *>(e.wid->data), e.x, e.y, e.w);
		// The cast turns a negative vali into a very large number, so one comparison rejects both
		// ends of the range.
		if (e.wid && e.wid->type == WT_RECIPE_SLOT && (u32)e.wid->vali < recipeCount)
			popupItemSlot(m, &recipes[e.wid->vali].result, e.x, e.y, e.w);
	}
	// Emptied after drawing, so a popup is seen only in frames that queue it.
	popupQueueLength = 0;
}

// Four arrow heads pointing at the window centre, pushed out by the player's inaccuracy.
static void drawCrosshair() {
	textMesh *m = crosshairMesh;
	if (!m) return;
	textMeshEmpty(m);
	const int cx = screenWidth / 2, cy = screenHeight / 2;
	// Whole pixels; without a player the arrow heads meet at the centre.
	const int d  = player ? (int)player->inaccuracy : 0;
	const u32 c  = 0xfffffffe;
	// Corners listed counter-clockwise on the screen, as face culling stays on.
	textMeshAddVert(m, cx, cy + d, 64, 64, c);   // below
	textMeshAddVert(m, cx - 16, cy + d + 16, 0, 128, c);
	textMeshAddVert(m, cx + 16, cy + d + 16, 128, 128, c);
	textMeshAddVert(m, cx - d, cy, 64, 64, c);   // left
	textMeshAddVert(m, cx - d - 16, cy - 16, 0, 0, c);
	textMeshAddVert(m, cx - d - 16, cy + 16, 0, 128, c);
	textMeshAddVert(m, cx, cy - d, 64, 64, c);   // above
	textMeshAddVert(m, cx + 16, cy - d - 16, 128, 128, c);
	textMeshAddVert(m, cx - 16, cy - d - 16, 0, 128, c);
	textMeshAddVert(m, cx + d, cy, 64, 64, c);   // right
	textMeshAddVert(m, cx + d + 16, cy + 16, 128, 128, c);
	textMeshAddVert(m, cx + d + 16, cy - 16, 128, 0, c);
	textMeshDraw(m);
}

static void drawCursor() {
	textMesh *m = cursorMesh;
	if (!m) return;
	textMeshEmpty(m);
	// Two triangles form a square of 32 pixels whose top left corner is the pointer position.
	const int x = mousex, y = mousey, x1 = x + 32, y1 = y + 32;
	const u32 c = 0xfffffffe;
	textMeshAddVert(m, x, y1, 0, 128, c);
	textMeshAddVert(m, x1, y, 128, 0, c);
	textMeshAddVert(m, x, y, 0, 0, c);
	textMeshAddVert(m, x1, y, 128, 0, c);
	textMeshAddVert(m, x, y1, 0, 128, c);
	textMeshAddVert(m, x1, y1, 128, 128, c);
	textMeshDraw(m);
}

// A held button's entry is the time it went down; past 500 ms it advances by 50 per frame.
static void updateButtons(u32 buttons, u64 now) {
	for (int b = 0; b < 3; b++) {
		// For a button pressed at 1000 the entry stays 1000 until the clock passes 1500, then
		// becomes 1050, and 1100 once it passes 1550. With short frames it thus changes about
		// every 50 ms while the button is held.
		u64 &e = mouseClicked[b];
		if (!(buttons & (1u << b))) e = 0;
		else if (e == 0) e = now ? now : 1;   // non-zero is what "held" means
		else if (now > e + 500) e += 50;
	}
}

// Returns false when the pointer stays hidden this frame.
static bool cursorAndButtons() {
	// Starts from the old position, so without a mouseRead hook the pointer counts as not moved.
	int x = mousex, y = mousey;
	const u32 buttons  = uiPlatform.mouseRead ? uiPlatform.mouseRead(&x, &y) : 0;
	const bool moved   = x != mousex || y != mousey;
	mousex             = x;
	mousey             = y;
	// mouseCaptureUpdate cleared this state at the start of the frame, so it is met only if the
	// focus or mouseHidden changed during drawing. The pointer then stays hidden until it moves or
	// one of the three buttons is down.
	if (mouseHidden && widgetFocused != widgetGameScreen) {
		if (!moved && !(buttons & 7)) return false;
		mouseHidden = 0;
		if (uiPlatform.mouseCapture) uiPlatform.mouseCapture(false, mousex, mousey);
	}
	if (!mouseHidden) drawCursor();
	updateButtons(buttons, uiClockMs());
	return true;
}

void renderUI() {
	const int w = screenWidth, h = screenHeight;
	fpsItemDraw();   // before the flat interface
	textMeshBegin2D();
	mouseCaptureUpdate();
	if (textMesh *m = guim) {
		textMeshEmpty(m);
		// These settings are set anew each frame, so that nothing a widget left in the mesh
		// carries over.
		m->wrap = 0;
		m->size = 2;
		m->font = 1;
		m->sx = m->sy = 0;
		m->mx = m->my = -1;
		m->fgc        = TEXT_MESH_WHITE;
		m->bgc        = 0;
		if (gameRunning) hudDraw(m, w, h);
		lispPanelCheckAutoComplete();
		if (rootMenu && !(rootMenu->flags & WF_HIDDEN)) widgetDraw(rootMenu, m, 0, 0, w, h);
		inventoryDrawHeld(m);
		// Runs after widgetDraw so that the names come after the widgets in the mesh.
		drawPopups(m);
		textMeshDraw(m);
	}
	if (mouseHidden) drawCrosshair();
	// Runs even without guim, so the pointer and the button times stay current.
	cursorAndButtons();
	textMeshEnd2D();
}

void uiPassReset() { uiPlatform = {}; }
