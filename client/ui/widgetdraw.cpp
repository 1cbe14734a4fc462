// The frame's walk over the widget tree: rectangles, hit tests and their events, slides, and each type's look.
#include "client/ui/widgetdraw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/game/controls.h"
#include "client/game/player.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/console.h"
#include "client/ui/inventory.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "common/game/character.h"

// One recursive walk turns stored positions into window pixels, tests the pointer, advances the
// slides and adds each visited widget's look to the mesh. widgetDraw drives it and passes its own
// rectangle down as the parent of the next level. Hover and press live as flags in the widget
// between frames, so a click is a button seen down in one walk and up in a later one. Event
// handlers run in the middle of the walk and may free widgets, so widgetFreeSerial is compared
// right after the hit test, before the tree is touched again.
popupEntry popupQueue[POPUP_QUEUE_MAX];
u32 popupQueueLength = 0;

// Shared by every scrolling text, as the menus show one at a time.
static int scrollOffset = -128, scrollSpeed = 2;

widgetRect widgetLayout(const widget *w, int px, int py, int pw, int ph) {
	widgetRect r;
	// A negative position anchors the far edge, with the stored (possibly negative) size.
	r.x = w->x >= 0 ? px + w->x : px + pw + w->x - w->w + 1;
	// In a parent 600 high at py 0, y -1 with h 32 gives 600 - 1 - 32 + 1 = 568, so the widget
	// ends flush with the bottom edge.
	r.y = w->y >= 0 ? py + w->y : py + ph + w->y - w->h + 1;
	// A width of -1 is the parent's full width; -11 in a parent 800 wide gives 800 - 11 + 1 = 790.
	r.w = w->w < 0 ? pw + w->w + 1 : w->w;
	r.h = w->h < 0 ? ph + w->h + 1 : w->h;
	return r;
}

static void queuePopup(const widgetRect &r, widget *w) {
	// Popups beyond the queue's size are dropped without a message; the slots themselves are still
	// drawn.
	if (popupQueueLength >= POPUP_QUEUE_MAX) return;
	popupQueue[popupQueueLength++] = {r.x, r.y, r.w, r.h, w};
}

// A release of one of the side buttons over the widget: focus and its event, unless it is shutting.
static void sideButton(widget *w, u64 held, u32 bit, const char *event) {
	if (held) {
		w->flags |= bit;
		return;
	}
	if (!(w->flags & bit)) return;
	// Cleared before the handler runs, as that may free the widget.
	w->flags &= ~bit;
	if (!(w->flags & (WF_HIDDEN | WF_NOSELECT)) && widgetIsSelectable(w->type)) {
		widgetFocus(w);
		widgetEmit(w, event);
	}
}

static void hitTest(widget *w, const widgetRect &r) {
	const u32 mx = (u32)mousex, my = (u32)mousey;
	// The casts make negative numbers huge: a rectangle starting at x -5 compares as 4294967291,
	// so a pointer inside the window does not hit it.
	const bool inside = !mouseHidden && (u32)r.x <= mx && mx <= (u32)(r.x + r.w) && (u32)r.y <= my &&
	                    my <= (u32)(r.y + r.h);
	if (!inside) {
		// Here blur means that the pointer left, not that the focus moved. widgetLosingFocus is
		// not set, which lets a handler tell the two apart.
		if (w->flags & WF_HOVER) widgetEmit(w, "blur");
		// Leaving forgets every press, so a release elsewhere never clicks.
		w->flags &= ~(WF_HOVER | WF_PRESSED | WF_RIGHT_PRESSED | WF_MIDDLE_PRESSED);
		return;
	}
	// The flag set below makes this fire once on entering, not on every frame over the widget.
	if (!(w->flags & WF_HOVER)) widgetEmit(w, "hover");
	w->flags |= WF_HOVER;
	// The test is for a button held now, not for a fresh press: one that was already down when the
	// pointer arrived marks the widget too, and its release here counts as a click.
	if (mouseClicked[0]) {
		w->flags |= WF_PRESSED;
		if (w->type == WT_SLIDER) {
			// A pointer 50 pixels into a slider 200 wide gives 0.25 * 4096 = 1024. The hit box
			// includes its right edge, so the full 4096 can be reached. While the button is held,
			// change is emitted on each walk, even if the value stays the same.
			w->vali = r.w ? (int)((float)(mousex - r.x) / (float)r.w * 4096.f) : 0;
			widgetEmit(w, "change");
			widgetFocus(w);
		}
	} else if (w->flags & WF_PRESSED) {
		// The right end of a delete button answers with altclick instead of click and does not
		// take the focus.
		if (w->type == WT_DELETE_BUTTON && mousex >= r.x + r.w - 39) {
			widgetEmit(w, "altclick");
		} else if (!(w->flags & (WF_HIDDEN | WF_NOSELECT)) && widgetIsSelectable(w->type)) {
			widgetFocus(w);
			widgetEmit(w, "click");
		}
		w->flags &= ~WF_PRESSED;
	}
	sideButton(w, mouseClicked[2], WF_RIGHT_PRESSED, "altclick");
	sideButton(w, mouseClicked[1], WF_MIDDLE_PRESSED, "midclick");
}

static void slideStep(i32 &field, i32 goal, u32 bit, u32 &flags) {
	if (!(flags & bit)) return;
	if (field != goal) {
		const i32 d    = abs(field - goal);
		// Slows down toward the goal: from a distance of 80 the steps are 10, 8, 7 and so on.
		// Below 16 the step is 1, so the field lands exactly on the goal without overshooting.
		const i32 step = d / 8 > 0 ? d / 8 : 1;
		field += field < goal ? step : -step;
	}
	if (field == goal) flags &= ~bit;
}

static void slideAll(widget *w, int px, int py, int pw, int ph) {
	if (!(w->flags & WF_ANIM)) return;
	slideStep(w->x, w->gx, WF_ANIM_X, w->flags);
	slideStep(w->y, w->gy, WF_ANIM_Y, w->flags);
	slideStep(w->w, w->gw, WF_ANIM_W, w->flags);
	slideStep(w->h, w->gh, WF_ANIM_H, w->flags);
	// Hiding waits until all four slides have ended, so a widget may pass through size 0 or leave
	// the window on its way.
	if (w->flags & WF_ANIM) return;
	// Laid out afresh, since the caller's rectangle dates from before this step.
	const widgetRect r = widgetLayout(w, px, py, pw, ph);
	if (r.w == 0 || r.h == 0 || r.x >= screenWidth || r.y >= screenHeight || r.x + r.w < 1 || r.y + r.h < 1)
		w->flags |= WF_HIDDEN;
}

static void hLine(textMesh *m, int x, int y, int w, u32 c) { textMeshSolidBox(m, x, y, w, 1, c); }
static void vLine(textMesh *m, int x, int y, int h, u32 c) { textMeshSolidBox(m, x, y, 1, h, c); }

// A bevelled frame: fill gradient, light top and left edges, dark bottom and right edges.
static void bevel(textMesh *m, const widgetRect &r, u32 fillTop, u32 fillBottom, u32 light, u32 dark) {
	// Neither the fill nor the four lines touch the corner pixels, which gives the frame slightly
	// rounded corners.
	textMeshVGradient(m, r.x + 1, r.y + 1, r.w - 2, r.h - 2, fillTop, fillBottom);
	hLine(m, r.x + 1, r.y, r.w - 2, light);
	vLine(m, r.x, r.y + 1, r.h - 2, light);
	hLine(m, r.x + 1, r.y + r.h - 1, r.w - 2, dark);
	vLine(m, r.x + r.w - 1, r.y + 1, r.h - 2, dark);
}

static void centredLabel(textMesh *m, const widgetRect &r, const char *label, bool down) {
	if (!label) return;
	int n         = (int)strlen(label);
	// A character takes 16 pixels at this size. A box 200 wide holds 12, and a label of 10 starts
	// at (200 - 160) / 2 = 20. Longer labels lose their end, and a negative width shows nothing.
	const int cap = r.w / 16;
	if (n > cap) n = cap < 0 ? 0 : cap;
	if (n == 0) return;
	const int d = down ? 1 : 0;
	textMeshPrintfPS(m, r.x + (r.w - 16 * n) / 2 + d, r.y + (r.h - 16) / 2 + d, 2, "%.*s", n, label);
}

static void drawButton(textMesh *m, const widget *w, const widgetRect &r) {
	const bool focused = w == widgetFocused, hover = (w->flags & WF_HOVER) != 0;
	bool down = (w->flags & WF_PRESSED) != 0;
	// The chosen radio button stays drawn as pressed after the mouse button is up.
	if (w->type == WT_RADIO) down = down || (w->flags & WF_ACTIVE);
	// Without the focus, the pressed shading runs from dark to light, the reverse of the raised
	// one, so the button seems to sink.
	u32 top, bottom, light;
	if (focused && down) top = 0xffaa6666, bottom = 0xffcc8888, light = 0xff884444;
	else if (focused) top = hover ? 0xff444444 : 0xffaa6666, bottom = 0xff884444, light = 0xffcc8888;
	else if (down) top = 0xff2a2a2a, bottom = 0xff777777, light = 0xff333333;
	else top = hover ? 0xff444444 : 0xff555555, bottom = 0xff333333, light = 0xff777777;
	bevel(m, r, top, bottom, light, bottom);
	centredLabel(m, r, w->label, down);
}

static void drawDeleteButton(textMesh *m, const widget *w, const widgetRect &r) {
	const bool focused = w == widgetFocused, hover = (w->flags & WF_HOVER) != 0;
	const bool pressed = (w->flags & WF_PRESSED) != 0;
	// Has to use the same limit as the delete zone in hitTest, or the part that sinks would not be
	// the part that fires.
	const bool inZone  = pressed && mousex >= r.x + r.w - 39;
	const bool down    = pressed && !inZone;
	// Leaves one free column between the two parts: at a width of 300 the label part covers 0 to
	// 258 and the zone starts at 260.
	const widgetRect left{r.x, r.y, r.w - 41, r.h};
	u32 top, bottom, light;
	if (focused) top = 0xffaa6666, bottom = 0xff884444, light = 0xffcc8888;
	else if (down) top = 0xff2a2a2a, bottom = 0xff777777, light = 0xff333333;
	else top = hover ? 0xff444444 : 0xff555555, bottom = 0xff333333, light = 0xff777777;
	bevel(m, left, top, bottom, light, bottom);
	centredLabel(m, left, w->label, down);
	const widgetRect zone{r.x + r.w - 40, r.y, 40, r.h};
	if (inZone) bevel(m, zone, 0xff2a2a6a, 0xff333377, 0xff333377, 0xff7777aa);
	else bevel(m, zone, hover ? 0xff444488 : 0xff555599, 0xff333377, 0xff7777aa, 0xff333377);
	textMeshPrintfPS(m, r.x + r.w - 24, r.y + (r.h - 16) / 2, 2, "X");
}

static void drawSlider(textMesh *m, const widget *w, const widgetRect &r) {
	const bool focused = w == widgetFocused;
	const int v        = w->vali < 0 ? 0 : w->vali > 4096 ? 4096 : w->vali;
	// Value 2048 in a slider 202 wide gives f = 100. Counted from r.x, the filled part then covers
	// 1 to 97, the knob 98 to 101, and the empty part starts at 103.
	const int f        = (int)((float)v / 4096.f * (float)(r.w - 2));
	if (f - 3 > 0) textMeshVGradient(m, r.x + 1, r.y + 1, f - 3, r.h - 2, 0xffc08840, 0xffa04123);
	if (r.w - f - 3 > 0) textMeshSolidBox(m, r.x + f + 3, r.y + 1, r.w - f - 3, r.h - 2, 0xff222222);
	const u32 light = focused ? 0xffc08840 : 0xff222222, dark = focused ? 0xffa04123 : 0xff555555;
	hLine(m, r.x + 1, r.y, r.w - 2, light);
	vLine(m, r.x, r.y + 1, r.h - 2, light);
	hLine(m, r.x + 1, r.y + r.h - 1, r.w - 2, dark);
	vLine(m, r.x + r.w - 1, r.y + 1, r.h - 2, dark);
	const int kx = r.x + f - 2;
	textMeshVGradient(m, kx, r.y + 1, 4, r.h - 2, 0xff555555, 0xff222222);
	hLine(m, kx, r.y, 4, 0xff222222);
	hLine(m, kx, r.y + r.h - 1, 4, 0xff222222);
	vLine(m, kx - 1, r.y, r.h, 0xff222222);
	vLine(m, kx + 4, r.y, r.h, 0xff222222);
	centredLabel(m, r, w->label, false);
}

static int labelSize(u32 flags) {
	// Both flags together mean the largest size, so this test has to come before those for one
	// flag.
	if ((flags & (WF_SMALL | WF_BIG)) == (WF_SMALL | WF_BIG)) return 8;
	if (flags & WF_BIG) return 4;
	if (flags & WF_SMALL) return 1;
	return 2;
}

static void drawLabel(textMesh *m, const widget *w, const widgetRect &r) {
	const int size = labelSize(w->flags);
	m->sx          = r.x;
	if (w->label) textMeshPrintfPS(m, r.x, r.y, size, "%s", w->label);
	// data shares its storage with vali, so a label must keep vali at 0 or its number would be
	// read here as a string pointer.
	if (w->data) textMeshPrintfPS(m, r.x, r.y, size, "%s", static_cast<const char *>(w->data));
}

static void drawGradient(textMesh *m, const widgetRect &r) {
	const double t = (double)uiClockMs();
	// The colour border swings around the middle: at a height of 600 it moves between 200 and 400,
	// one full swing taking about 6.3 seconds of uiClockMs.
	const int M    = (int)((double)(r.h / 6) * sin(t * 0.001) + (double)(r.h / 2));
	textMeshVGradient(m, r.x, r.y, r.w, M, 0xffffbf83, 0xffff6825);
	textMeshVGradient(m, r.x, r.y + M, r.w, r.h - M, 0xffff6825, 0xffe82410);
}

static void drawScrollText(textMesh *m, const widget *w, const widgetRect &r) {
	const int oldMx = m->mx, oldMy = m->my;
	// Wrapped at the widget's width and cut at its bottom, so the text scrolls inside its own box.
	m->mx      = r.x + r.w - 16;
	m->my      = r.y + r.h;
	m->wrap    = 1;
	const int cut = textMeshPrintfPS(m, r.x + 16, r.y + 16 - scrollOffset, 2, "%s", w->label ? w->label : "");
	m->wrap    = 0;
	// The mesh is shared by the whole walk, so the old limits return before the next widget draws.
	m->mx      = oldMx;
	m->my      = oldMy;
	if (cut) {
		// While the text is cut, the offset keeps moving by one step per draw. On the way back it
		// turns below -128: at -130 the speed changes from -2 to 2 and the offset returns to -128.
		if (scrollOffset < -128) scrollSpeed = -scrollSpeed;
		scrollOffset += scrollSpeed;
	} else if (abs(scrollOffset) >= scrollSpeed) {
		scrollSpeed = -scrollSpeed;
		scrollOffset += scrollSpeed;
	}
}

static void drawItemSlot(textMesh *m, widget *w, const widgetRect &r) {
	const item *itm    = static_cast<const item *>(w->data);
	const bool pointed = w == widgetFocused || (w->flags & WF_HOVER);
	if (pointed) queuePopup(r, w);
	// Compares addresses, not contents, so an equal item in another container is not highlighted.
	// The bounds test has to come before the array is indexed.
	const bool active = player && player->activeItem < CHAR_INVENTORY_SLOTS && itm == &player->inventory[player->activeItem];
	textMeshItem(m, r.x, r.y, r.w, pointed || active ? 1 : 0, itm);
}

static void drawByType(textMesh *m, widget *w, const widgetRect &r) {
	switch (w->type) {
	case WT_PANEL: textMeshSolidBox(m, r.x, r.y, r.w, r.h, 0xe0303030); break;
	case WT_GRADIENT: drawGradient(m, r); break;
	case WT_RULE:
		// A rule 20 high draws its 4 pixel band from row 8; one lower than 4 starts at its top, as
		// centring would move it above the box.
		textMeshVGradient(m, r.x, r.h < 4 ? r.y : r.y + r.h / 2 - 2, r.w, 4, 0xcc111111, 0xcc444444);
		break;
	case WT_LABEL: drawLabel(m, w, r); break;
	case WT_TEXT_INPUT: textInputDraw(w, m, r.x, r.y, r.w, r.h); break;
	case WT_BUTTON:
	case WT_RADIO: drawButton(m, w, r); break;
	case WT_DELETE_BUTTON: drawDeleteButton(m, w, r); break;
	case WT_SLIDER: drawSlider(m, w, r); break;
	case WT_ITEM_SLOT: drawItemSlot(m, w, r); break;
	case WT_RECIPE_SLOT:
		if (w == widgetFocused || (w->flags & WF_HOVER)) queuePopup(r, w);
		inventoryDrawRecipeSlot(m, w, r.x, r.y, r.w, r.h);
		break;
	case WT_RECIPE_INFO: inventoryDrawRecipeInfo(m, w, r.x, r.y, r.w, r.h); break;
	case WT_SCROLL_TEXT: drawScrollText(m, w, r); break;
	case WT_TEXT_LOG: lispLogDraw(m, w, r.x, r.y, r.w, r.h); break;
	default: break;   // containers and the game screen only lay out
	}
}

bool widgetDraw(widget *w, textMesh *m, int px, int py, int pw, int ph) {
	if (!w || !m) return true;
	const u32 serial   = widgetFreeSerial;
	const widgetRect r = widgetLayout(w, px, py, pw, ph);
	// Containers and panels get no hover or press flags and no pointer events from this walk.
	if (w->type != WT_CONTAINER && w->type != WT_PANEL) hitTest(w, r);
	// A free of any widget ends the walk, since w, its parent or a sibling still to come may be
	// the one that went.
	if (serial != widgetFreeSerial) {
		popupQueueLength = 0;   // entries may name freed widgets
		return false;
	}
	// The step shows in the next frame. In this one, the hit test, the drawing and the children
	// all use the rectangle from before it.
	slideAll(w, px, py, pw, ph);
	drawByType(m, w, r);
	for (widget *c = w->firstChild; c; c = c->next) {
		if (c->flags & WF_HIDDEN) continue;
		// Each level returns at once, because c may be freed and its next may already be a
		// free-list link.
		if (!widgetDraw(c, m, r.x, r.y, r.w, r.h)) return false;
	}
	return true;
}
