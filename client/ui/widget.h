// The interface's widget tree: records in a fixed pool, tree links, named event handlers, sliding, the
// keyboard focus and keyboard or controller navigation through the selectable widgets. The game view itself
// is the widget widgetGameScreen; widgetFocused and widgetGameScreen live in client/game/focus.h because the
// simulation asks for them. Drawing and hit testing: client/ui/widgetdraw.h.
#pragma once
#include "client/game/focus.h"
#include "common/game/util.h"

struct item;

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
constexpr u32 WF_ANIM = WF_ANIM_X | WF_ANIM_Y | WF_ANIM_W | WF_ANIM_H;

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
		i32 vali;    // slider 0..4096, list or recipe index
		void *data;  // a text input's 256-byte buffer, a text log's 256 entries, an item slot's item
	};
	u32 inUse;   // the pool slot is taken
};

constexpr u32 WIDGET_MAX         = 4096;
constexpr u32 WIDGET_HANDLER_MAX = 16384;
constexpr u32 TEXT_INPUT_MAX     = 64;    // text inputs that can exist at once
constexpr u32 TEXT_INPUT_LEN     = 256;   // bytes of a text input's buffer (255 characters and the NUL)
constexpr u32 TEXT_LOG_MAX       = 8;
constexpr u32 TEXT_LOG_ENTRIES   = 256;

extern widget *rootMenu;   // the container that covers the window

// The pointer as input handling and the interface pass keep it: window pixels, and per button (left,
// middle, right) 0 while up, otherwise the time it went down (non-zero means held). mouseHidden, the pointer
// captured by the game view, is in client/game/controls.h.
extern i32 mousex, mousey;
extern u64 mouseClicked[3];
// The millisecond clock of the interface's animations and button times; tests put their own in.
extern u64 (*uiClockMs)();

// Screen classes by window width: below 1024, 1536, 2048 pixels, and wider (0..3); item slots of 48, 64, 80
// and 96 pixels.
int uiScreenClass(int windowWidth);
int uiSlotSize(int windowWidth);

// The event handlers of other screens that the toolkit binds when it makes their widgets; a null entry does
// nothing. The inventory screens set the item slots' three and the game view's focus (which falls back to the
// hot bar); Escape's work (the main menu outside a game, the console shut, the menus' cancel step) is the
// controller's Back button too, and the client program points it at the input handling's.
struct widgetHooksT {
	void (*itemSlotClick)(widget *w);
	void (*itemSlotAltClick)(widget *w);
	void (*itemSlotMidClick)(widget *w);
	void (*gameFocus)(widget *w);
	void (*escape)();
};
extern widgetHooksT widgetHooks;

// A zeroed widget of the type from the pool; a text input gets its empty buffer and the text input's "focus"
// and "blur" handlers, a text log its empty entries. Null with a message when a pool is exhausted.
widget *widgetNew(u32 type);
// A button appended to parent at (x, y), w wide and 32 high, with the label and a "click" handler.
widget *widgetNewCPLH(widget *parent, int x, int y, int w, const char *label, void (*handler)(widget *));
// An item slot of the window's slot size at (x, y) showing itm, with the inventory's click handlers.
widget *widgetNewItemSlot(widget *parent, int x, int y, item *itm);
// Appends child as parent's last child, unlinking it from an earlier parent first; a null parent only unlinks.
void widgetChild(widget *parent, widget *child);
void widgetBind(widget *w, const char *event, void (*fn)(widget *w));   // prepends a handler
int widgetEmit(widget *w, const char *event);   // calls the handlers of that event in list order; how many
// Emits "blur" on the focused widget, focuses w (may be null) and emits "focus" on it; nothing when w has it.
void widgetFocus(widget *w);
// The widget whose "blur" handlers run because it loses the focus (widgetFocus, widgetFree); null while
// they run because the pointer left it, which a focused text field must survive without losing keys.
extern widget *widgetLosingFocus;
void widgetFree(widget *w);    // the subtree, its handlers, buffers and entries, and the link from its parent
void widgetEmpty(widget *w);   // frees every child
// Counts frees; a walk that sees it change knows the tree changed under it.
extern u32 widgetFreeSerial;
// A text log's newest entry becomes a copy of text; the oldest of the 256 falls out. Empty texts are ignored.
void widgetAddEntry(widget *log, const char *text);
const char *widgetLogEntry(const widget *log, int i);   // entry i (0 newest) or null

// Sliding toward a goal: the field moves an eighth of the way each frame (at least 1). A width or height goal
// of 0 makes the widget unselectable while it shuts; it is hidden once the slide ends at a size of 0 or
// outside the window.
void widgetSlideX(widget *w, int goal);
void widgetSlideY(widget *w, int goal);
void widgetSlideW(widget *w, int goal);
void widgetSlideH(widget *w, int goal);

bool widgetIsSelectable(u32 type);
// The next or previous open (neither hidden nor sliding shut) selectable widget in tree order, or null.
widget *widgetNextSel(widget *w);
widget *widgetPrevSel(widget *w);
// Keyboard navigation: dy -1 down, other non-zero up; a focused slider moves by 128 per dx. Nothing while the
// game view has the focus, nor for a letter key in a text input.
void menuChangeFocus(int dx, int dy, bool fromLetterKey);
// Controller navigation, once per frame: takes the one-shot A, B, Back and pad buttons.
void doGamepadMenuUpdate();

// The root container and the game screen (a WT_GAME_SCREEN filling the root, appended after the menus); also
// puts the interface pass into the frame.
void initUI();
void widgetReset();   // frees the tree and every pool, clears the focus and the hooks (tests)
