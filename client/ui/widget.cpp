// The widget tree and the focus. Widgets live for the run except list entries, which their owners free.
#include "client/ui/widget.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

widget *rootMenu = nullptr;

widget *widgetNew(u32 type) {
	widget *w = static_cast<widget *>(calloc(1, sizeof(widget)));
	if (!w) {
		fprintf(stderr, "widgetNew: out of memory\n");
		return nullptr;
	}
	w->type = type;
	// Gap: a text input gets its 256-byte buffer and the "focus"/"blur" handlers of the text-input module, and a
	// text log its 256 entry pointers, when those modules exist.
	return w;
}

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
	widget *last = parent->firstChild;
	while (last->next) last = last->next;
	last->next  = child;
	child->prev = last;
}

void widgetBind(widget *w, const char *event, void (*fn)(widget *)) {
	if (!w || !event || !fn) return;
	widgetHandler *h = static_cast<widgetHandler *>(malloc(sizeof(widgetHandler)));
	if (!h) return;
	*h          = {event, fn, w->handlers};
	w->handlers = h;
}

int widgetEmit(widget *w, const char *event) {
	if (!w || !event) return 0;
	int n = 0;
	for (widgetHandler *h = w->handlers; h; h = h->next) {
		if (strcmp(h->event, event) != 0) continue;
		h->fn(w);
		n++;
	}
	return n;
}

void widgetFocus(widget *w) {
	if (widgetFocused == w) return;
	if (widgetFocused) widgetEmit(widgetFocused, "blur");
	widgetFocused = w;
	if (w) widgetEmit(w, "focus");
}

void widgetFree(widget *w) {
	if (!w) return;
	while (w->firstChild) widgetFree(w->firstChild);
	widgetUnlink(w);
	for (widgetHandler *h = w->handlers; h;) {
		widgetHandler *next = h->next;
		free(h);
		h = next;
	}
	if (widgetFocused == w) widgetFocused = nullptr;
	if (widgetGameScreen == w) widgetGameScreen = nullptr;
	free(w);
}

void initUI() {
	if (!rootMenu) {
		rootMenu = widgetNew(WT_CONTAINER);
		if (!rootMenu) return;
		rootMenu->w = rootMenu->h = -1;
	}
	if (widgetGameScreen) return;
	widgetGameScreen = widgetNew(WT_GAME_SCREEN);
	if (!widgetGameScreen) return;
	widgetGameScreen->w = widgetGameScreen->h = -1;
	widgetChild(rootMenu, widgetGameScreen);
	// Gap: its "focus" handler shows the hot-bar panel (handlerGameFocus) once the inventory screens exist.
}

void widgetReset() {
	widgetFree(rootMenu);
	rootMenu = nullptr;
	focusReset();
}
