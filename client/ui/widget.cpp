// The widget tree, its pools, events, focus, slides and navigation. Widgets live for the run except list
// entries and rebuilt panels, which their owners free.
#include "client/ui/widget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/game/controls.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/ui/textinput.h"
#include "client/ui/uipass.h"
#include "client/ui/widgetdraw.h"
#include "common/platform/clock.h"

// Widgets and event handlers are records in two fixed arrays. A record comes from a free list
// first, then from the unused end of its array, and widgetFree puts it back. Input reaches a
// widget as a named event through widgetEmit, which runs the matching handlers that widgetBind put
// on its list. menuChangeFocus and doGamepadMenuUpdate turn keys and buttons into such events and
// into focus moves over the tree under rootMenu, so initUI has to run before them.
widget *rootMenu = nullptr;
i32 mousex = 0, mousey = 0;
u64 mouseClicked[3];
u64 (*uiClockMs)() = platformMonoMs;
widgetHooksT widgetHooks;
u32 widgetFreeSerial = 0;
widget *widgetLosingFocus = nullptr;

static widget widgetList[WIDGET_MAX];
static widget *widgetFirstFree;
static u32 widgetCount;   // slots handed out at least once
static widgetHandler handlerList[WIDGET_HANDLER_MAX];
static widgetHandler *handlerFirstFree;
static u32 handlerCount;
static char textInputBuffers[TEXT_INPUT_MAX][TEXT_INPUT_LEN];
static bool textInputBufferUsed[TEXT_INPUT_MAX];
static char *textLogEntries[TEXT_LOG_MAX][TEXT_LOG_ENTRIES];
static bool textLogUsed[TEXT_LOG_MAX];

int uiScreenClass(int windowWidth) {
	if (windowWidth < 1024) return 0;
	if (windowWidth < 1536) return 1;
	if (windowWidth < 2048) return 2;
	return 3;
}

// A window 1600 pixels wide is class 2, so its slots measure 48 + 16 * 2 = 80 pixels.
int uiSlotSize(int windowWidth) { return 48 + 16 * uiScreenClass(windowWidth); }

// Relies on the order of the WT_ values: a type inserted between WT_TEXT_INPUT and WT_RECIPE_SLOT
// becomes selectable too.
bool widgetIsSelectable(u32 type) { return (type >= WT_TEXT_INPUT && type <= WT_RECIPE_SLOT) || type == WT_SCROLL_TEXT; }

static widget *widgetAlloc() {
	widget *w = nullptr;
	if (widgetFirstFree) {
		w               = widgetFirstFree;
		widgetFirstFree = w->next;
	} else if (widgetCount < WIDGET_MAX) {
		w = &widgetList[widgetCount++];
	}
	// A recycled record still holds its old fields and the free-list link in next, so it is
	// cleared before use.
	if (w) *w = {};
	return w;
}

// A text input's buffer or a text log's entry array from their pools; null when all are taken.
template <typename T, size_t N> static T *takeSlot(T (&slots)[N], bool (&used)[N]) {
	for (size_t i = 0; i < N; i++) {
		if (used[i]) continue;
		used[i] = true;
		// Clearing on taking keeps old text out of a reused buffer, and drops the dangling entry
		// pointers that widgetFree leaves in a log's array.
		memset(&slots[i], 0, sizeof slots[i]);
		return &slots[i];
	}
	return nullptr;
}

template <typename T, size_t N> static void releaseSlot(T (&slots)[N], bool (&used)[N], const void *p) {
	// A slot has the same address as its first element, so the data pointer of a widget finds its
	// slot. A pointer that matches no slot changes nothing.
	for (size_t i = 0; i < N; i++)
		if (p == &slots[i]) used[i] = false;
}

widget *widgetNew(u32 type) {
	widget *w = widgetAlloc();
	if (!w) {
		fprintf(stderr, "widgetNew: widget pool exhausted\n");
		return nullptr;
	}
	w->inUse = 1;
	w->type  = type;
	if (type == WT_TEXT_INPUT) {
		w->data = takeSlot(textInputBuffers, textInputBufferUsed);
		// The widget is still returned, with null data, so code that uses the buffer has to check
		// for that.
		if (!w->data) fprintf(stderr, "widgetNew: no text input buffer left\n");
		widgetBind(w, "focus", textInputFocus);
		widgetBind(w, "blur", textInputBlur);
	} else if (type == WT_TEXT_LOG) {
		w->data = takeSlot(textLogEntries, textLogUsed);
		if (!w->data) fprintf(stderr, "widgetNew: no text log left\n");
	}
	return w;
}

widget *widgetNewCPLH(widget *parent, int x, int y, int w, const char *label, void (*handler)(widget *)) {
	widget *b = widgetNew(WT_BUTTON);
	if (!b) return nullptr;
	b->x     = x;
	b->y     = y;
	b->w     = w;
	b->h     = 32;
	b->label = label;
	widgetBind(b, "click", handler);
	widgetChild(parent, b);
	return b;
}

// The inventory screens' handlers are looked up when the event comes, so slots made before the screens
// exist still reach them.
static void itemSlotClick(widget *w) {
	if (widgetHooks.itemSlotClick) widgetHooks.itemSlotClick(w);
}
static void itemSlotAltClick(widget *w) {
	if (widgetHooks.itemSlotAltClick) widgetHooks.itemSlotAltClick(w);
}
static void itemSlotMidClick(widget *w) {
	if (widgetHooks.itemSlotMidClick) widgetHooks.itemSlotMidClick(w);
}
static void gameScreenFocus(widget *w) {
	if (widgetHooks.gameFocus) widgetHooks.gameFocus(w);
}

widget *widgetNewItemSlot(widget *parent, int x, int y, item *itm) {
	widget *s = widgetNew(WT_ITEM_SLOT);
	if (!s) return nullptr;
	s->x = x;
	s->y = y;
	// The size is worked out once, at creation; nothing here adjusts existing slots when
	// screenWidth changes.
	s->w = s->h = uiSlotSize(screenWidth);
	s->data     = itm;
	widgetBind(s, "click", itemSlotClick);
	widgetBind(s, "altclick", itemSlotAltClick);
	widgetBind(s, "midclick", itemSlotMidClick);
	widgetChild(parent, s);
	return s;
}

// Clears next as well as the parent link, which widgetChild needs: a child appended at the end
// must not bring old siblings along. A widget without a parent is left as it is.
static void widgetUnlink(widget *c) {
	widget *p = c->parent;
	if (!p) return;
	if (p->firstChild == c) p->firstChild = c->next;
	if (c->prev) c->prev->next = c->next;
	if (c->next) c->next->prev = c->prev;
	c->parent = c->prev = c->next = nullptr;
}

void widgetChild(widget *parent, widget *child) {
	if (!child) return;
	widgetUnlink(child);
	if (!parent) return;
	child->parent = parent;
	if (!parent->firstChild) {
		parent->firstChild = child;
		return;
	}
	if (child->next) fprintf(stderr, "Widget already has a sibling!\n");
	// No link to the last child is kept, so each append walks the whole sibling chain.
	widget *last = parent->firstChild;
	while (last->next) last = last->next;
	last->next  = child;
	child->prev = last;
}

// The event name is kept as a pointer, so the string must live as long as the binding; literals
// do. Binding the same function twice makes it run twice per event.
void widgetBind(widget *w, const char *event, void (*fn)(widget *)) {
	if (!w || !event || !fn) return;
	widgetHandler *h = nullptr;
	if (handlerFirstFree) {
		h                = handlerFirstFree;
		handlerFirstFree = h->next;
	} else if (handlerCount < WIDGET_HANDLER_MAX) {
		h = &handlerList[handlerCount++];
	}
	if (!h) {
		fprintf(stderr, "widgetBind: handler pool exhausted\n");
		return;
	}
	*h          = {event, fn, w->handlers};
	w->handlers = h;
}

int widgetEmit(widget *w, const char *event) {
	if (!w || !event) return 0;
	int n = 0;
	for (widgetHandler *h = w->handlers; h;) {
		widgetHandler *next = h->next;   // a handler may free its own widget's handlers no further than this
		if (strcmp(h->event, event) == 0) {
			// inUse is looked at just when the serial shows that something was freed during the
			// call. Reading it then is possible because the record stays in the fixed array.
			const u32 serial = widgetFreeSerial;
			h->fn(w);
			n++;
			if (serial != widgetFreeSerial && !w->inUse) break;   // the handler freed its own widget
		}
		h = next;
	}
	return n;
}

void widgetFocus(widget *w) {
	if (widgetFocused == w) return;
	if (widgetFocused) {
		// Saved and put back rather than set to null, so a nested call leaves the outer call's
		// value in place for its remaining blur handlers.
		widget *const outer = widgetLosingFocus;   // a blur handler may move the focus itself
		widgetLosingFocus   = widgetFocused;
		// widgetFocused still names the old widget while these handlers run; it changes after
		// them.
		widgetEmit(widgetFocused, "blur");
		widgetLosingFocus = outer;
	}
	widgetFocused = w;
	if (w) widgetEmit(w, "focus");
}

// Works from the leaves up: the call for a child unlinks it, so firstChild moves on until none is
// left. A record that is not in use is passed over, so freeing it twice before it is reused does
// nothing.
void widgetFree(widget *w) {
	if (!w || !w->inUse) return;
	while (w->firstChild) widgetFree(w->firstChild);
	// Must come before next is reused as the free-list link below, or the siblings' chain would
	// lead into the free list.
	widgetUnlink(w);
	for (widgetHandler *h = w->handlers; h;) {
		widgetHandler *next = h->next;
		h->next             = handlerFirstFree;
		handlerFirstFree    = h;
		h                   = next;
	}
	w->handlers = nullptr;
	if (widgetFocused == w) {
		// The text-input mode belongs to the focused field; no handler of a dying widget runs.
		if (w->type == WT_TEXT_INPUT) {
			widget *const outer = widgetLosingFocus;
			widgetLosingFocus   = w;
			textInputBlur(w);
			widgetLosingFocus = outer;
		}
		widgetFocused = nullptr;
	}
	// With this null, a later initUI builds a new game screen instead of returning early.
	if (widgetGameScreen == w) widgetGameScreen = nullptr;
	if (w->type == WT_TEXT_INPUT && w->data) releaseSlot(textInputBuffers, textInputBufferUsed, w->data);
	if (w->type == WT_TEXT_LOG && w->data) {
		char **entries = static_cast<char **>(w->data);
		// Entries are strdup copies owned by the log. Those not yet filled are null, which free
		// accepts.
		for (u32 i = 0; i < TEXT_LOG_ENTRIES; i++) free(entries[i]);
		releaseSlot(textLogEntries, textLogUsed, w->data);
	}
	w->inUse        = 0;
	w->next         = widgetFirstFree;
	widgetFirstFree = w;
	// Children count too, one step for each freed widget; readers compare for a change, not for an
	// amount.
	widgetFreeSerial++;
}

void widgetEmpty(widget *w) {
	if (!w) return;
	while (w->firstChild) widgetFree(w->firstChild);
}

void widgetAddEntry(widget *log, const char *text) {
	if (!log || log->type != WT_TEXT_LOG || !log->data || !text || !*text) return;
	char **e = static_cast<char **>(log->data);
	// The copy is made first, so a failed allocation leaves the log unchanged.
	char *copy = strdup(text);
	if (!copy) return;
	free(e[TEXT_LOG_ENTRIES - 1]);
	// Only pointers move: entries 0 to 254 go to 1 to 255, over the one just freed.
	memmove(e + 1, e, (TEXT_LOG_ENTRIES - 1) * sizeof *e);
	e[0] = copy;
}

const char *widgetLogEntry(const widget *log, int i) {
	if (!log || log->type != WT_TEXT_LOG || !log->data || i < 0 || i >= (int)TEXT_LOG_ENTRIES) return nullptr;
	return static_cast<char *const *>(log->data)[i];
}

static void slide(widget *w, i32 field, i32 *goal, i32 g, u32 bit, bool size) {
	*goal = g;
	// A widget already at its goal gets no animation bit, and one that is hidden there stays
	// hidden.
	if (field != g) {
		w->flags |= bit;
		w->flags &= ~WF_HIDDEN;
	}
	// The slide started last decides WF_NOSELECT: a width or height goal of 0 sets it and any
	// other slide clears it, so the order of calls on one widget matters.
	if (size && g == 0) w->flags |= WF_NOSELECT;
	else w->flags &= ~WF_NOSELECT;
}

void widgetSlideX(widget *w, int goal) {
	if (w) slide(w, w->x, &w->gx, goal, WF_ANIM_X, false);
}
void widgetSlideY(widget *w, int goal) {
	if (w) slide(w, w->y, &w->gy, goal, WF_ANIM_Y, false);
}
void widgetSlideW(widget *w, int goal) {
	if (w) slide(w, w->w, &w->gw, goal, WF_ANIM_W, true);
}
void widgetSlideH(widget *w, int goal) {
	if (w) slide(w, w->h, &w->gh, goal, WF_ANIM_H, true);
}

static bool isOpen(const widget *w) { return !(w->flags & (WF_HIDDEN | WF_NOSELECT)); }
static bool qualifies(const widget *w) { return isOpen(w) && widgetIsSelectable(w->type); }

// Depth-first order after w; closed widgets keep their subtrees out of the walk.
widget *widgetNextSel(widget *w) {
	for (widget *c = w; c;) {
		widget *n = nullptr;
		if (isOpen(c) && c->firstChild) {
			n = c->firstChild;
		} else {
			// Climbs until a widget on the way up has a next sibling. After the last widget of the
			// tree n stays null and the search ends; wrapping around is left to menuChangeFocus.
			for (widget *a = c; a && !n; a = a->parent) n = a->next;
		}
		if (n && qualifies(n)) return n;
		c = n;
	}
	return nullptr;
}

// The last qualifying widget of s's subtree, s itself after its children.
static widget *lastIn(widget *s) {
	// Children are tried from the last to the first and before s itself, the reverse of the order
	// in widgetNextSel.
	if (isOpen(s) && s->firstChild) {
		widget *c = s->firstChild;
		while (c->next) c = c->next;
		for (; c; c = c->prev)
			if (widget *r = lastIn(c)) return r;
	}
	return qualifies(s) ? s : nullptr;
}

widget *widgetPrevSel(widget *w) {
	if (!w) return nullptr;
	// Starting inside w matters for the root: an upward move without a focus lands on the last
	// selectable widget of the tree.
	if (isOpen(w) && w->firstChild) {
		widget *c = w->firstChild;
		while (c->next) c = c->next;
		for (; c; c = c->prev)
			if (widget *r = lastIn(c)) return r;
	}
	// Then the subtrees before w and before each of its ancestors, nearest first. The ancestors
	// themselves are not offered.
	for (widget *a = w; a; a = a->parent)
		for (widget *p = a->prev; p; p = p->prev)
			if (widget *r = lastIn(p)) return r;
	return nullptr;
}

static void sliderStep(widget *w, int delta) {
	int v = w->vali + delta;
	// Holds the value in 0 to 4096: 4000 + 128 = 4128 becomes 4096.
	w->vali = v < 0 ? 0 : v > 4096 ? 4096 : v;
}

void menuChangeFocus(int dx, int dy, bool fromLetterKey) {
	if (widgetFocused) {
		if (widgetFocused == widgetGameScreen) return;
		if (widgetFocused->type == WT_TEXT_INPUT && fromLetterKey) return;
		if (widgetFocused->type == WT_SLIDER && dx != 0) sliderStep(widgetFocused, 128 * dx);
	}
	if (dy == 0) return;
	const bool down = dy == -1;
	if (widgetFocused) {
		// A widget with its own selectNext or selectPrev handler takes over the move; the tree
		// order is used when no handler ran.
		if (widgetEmit(widgetFocused, down ? "selectNext" : "selectPrev") == 0)
			widgetFocus(down ? widgetNextSel(widgetFocused) : widgetPrevSel(widgetFocused));
	}
	// Also reached when the search above found nothing and cleared the focus, so moving past the
	// last widget goes on from the first, and the other way round.
	if (!widgetFocused) widgetFocus(down ? widgetNextSel(rootMenu) : widgetPrevSel(rootMenu));
}

static bool takeButton(int b) {
	const bool pressed = gamepadButtons[b] != 0;
	gamepadButtons[b]  = 0;
	return pressed;
}

void doGamepadMenuUpdate() {
	// All buttons are taken before any is acted on, even those without a use now, so a press
	// cannot linger and fire after a later focus change.
	const bool a = takeButton(0), b = takeButton(1), back = takeButton(4);
	const bool up = takeButton(11), down = takeButton(12), left = takeButton(13), right = takeButton(14);
	widget *f = widgetFocused;
	if (a && f && f != widgetGameScreen) {
		if (f->type == WT_TEXT_INPUT) widgetEmit(f, "submit");
		widgetEmit(f, "click");
	}
	// Read again because the click handlers may have moved the focus or freed the widget.
	f = widgetFocused;
	if (b && f && f != widgetGameScreen) widgetEmit(f, "altclick");
	if (back && widgetHooks.escape) widgetHooks.escape();
	if (up) menuChangeFocus(0, 1, false);
	if (down) menuChangeFocus(0, -1, false);
	f = widgetFocused;
	if (f && f->type == WT_SLIDER) {
		if (left) sliderStep(f, -128);
		if (right) sliderStep(f, 128);
	}
}

void initUI() {
	if (!rootMenu) {
		rootMenu = widgetNew(WT_CONTAINER);
		if (!rootMenu) return;
		// widgetLayout turns -1 into the parent's full size, so root and game screen follow the
		// window.
		rootMenu->w = rootMenu->h = -1;
	}
	frameRenderUI = renderUI;
	if (widgetGameScreen) return;
	widgetGameScreen = widgetNew(WT_GAME_SCREEN);
	if (!widgetGameScreen) return;
	widgetGameScreen->w = widgetGameScreen->h = -1;
	widgetBind(widgetGameScreen, "focus", gameScreenFocus);
	widgetChild(rootMenu, widgetGameScreen);
}

// Drops the pools as a whole instead of calling widgetFree on each widget, so widget pointers kept
// elsewhere become stale. The log entries are heap copies and have to go first, while textLogUsed
// still tells which arrays hold them.
void widgetReset() {
	for (u32 i = 0; i < TEXT_LOG_MAX; i++)
		if (textLogUsed[i])
			for (char *&e : textLogEntries[i]) {
				free(e);
				e = nullptr;
			}
	widgetFirstFree  = nullptr;
	widgetCount      = 0;
	handlerFirstFree = nullptr;
	handlerCount     = 0;
	memset(textInputBufferUsed, 0, sizeof textInputBufferUsed);
	memset(textLogUsed, 0, sizeof textLogUsed);
	rootMenu          = nullptr;
	widgetLosingFocus = nullptr;
	widgetHooks       = {};
	mousex = mousey = 0;
	memset(mouseClicked, 0, sizeof mouseClicked);
	uiClockMs        = platformMonoMs;
	popupQueueLength = 0;
	// Counted up rather than set to 0, so a walk that saved the old value notices the change.
	widgetFreeSerial++;
	focusReset();
	textInputReset();
}
