// The interface's widget tree: records, tree links, named event handlers and the keyboard focus. The game
// view itself is the widget widgetGameScreen; widgetFocused and widgetGameScreen live in client/game/focus.h
// because the simulation asks for them.
#pragma once
#include "client/game/focus.h"
#include "common/game/util.h"

enum : u32 {
	WT_CONTAINER = 1, WT_PANEL, WT_GRADIENT, WT_RULE, WT_LABEL, WT_TEXT_INPUT, WT_BUTTON, WT_RADIO,
	WT_DELETE_BUTTON, WT_SLIDER, WT_ITEM_SLOT, WT_RECIPE_SLOT, WT_RECIPE_INFO, WT_GAME_SCREEN, WT_SCROLL_TEXT,
	WT_TEXT_LOG,
};

enum : u32 {
	WF_HIDDEN = 0x1, WF_HOVER = 0x2, WF_PRESSED = 0x4, WF_NOSELECT = 0x8, WF_ANIM_X = 0x10, WF_ANIM_Y = 0x20,
	WF_ANIM_W = 0x40, WF_ANIM_H = 0x80, WF_SMALL = 0x100, WF_BIG = 0x200, WF_RIGHT_PRESSED = 0x400,
	WF_MIDDLE_PRESSED = 0x800, WF_ACTIVE = 0x1000, WF_LISP = 0x2000,
};

struct widget;
struct widgetHandler {
	const char *event;   // compared by content
	void (*fn)(widget *w);
	widgetHandler *next;
};

struct widget {
	i32 x, y, w, h;   // negative x/y anchor to the right/bottom edge, negative w/h are parent-relative
	u32 type;
	u32 flags;
	i32 gx, gy, gw, gh;   // goals of the sliding animation
	widget *parent, *firstChild, *prev, *next;
	widgetHandler *handlers;   // newest first
	const char *label;         // not owned
	union {
		i32 vali;
		void *data;
	};
};

extern widget *rootMenu;

widget *widgetNew(u32 type);   // zeroed; null (with a message) when memory runs out
// Appends child as parent's last child, unlinking it from an earlier parent first; a null parent only unlinks.
void widgetChild(widget *parent, widget *child);
void widgetBind(widget *w, const char *event, void (*fn)(widget *w));   // prepends a handler
int widgetEmit(widget *w, const char *event);   // calls the handlers of that event in list order; how many
// Emits "blur" on the focused widget, focuses w (may be null) and emits "focus" on it; nothing when w has it.
void widgetFocus(widget *w);
void widgetFree(widget *w);   // the subtree, its handlers, and the link from its parent

// The root container and the game screen (a WT_GAME_SCREEN filling the root, appended after the menus).
void initUI();
void widgetReset();   // frees the tree and clears the focus (tests)
