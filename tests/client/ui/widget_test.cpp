// The widget tree: links, handlers in their order, the focus with its blur/focus events and the game screen;
// layout by anchoring, slides, hit testing and its events, the popup queue, selection order, keyboard and
// controller navigation, the screen classes, text logs and the pools.
#include "client/ui/widget.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "client/game/controls.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/widgetdraw.h"
#include "common/game/item.h"

namespace {

// Checks the widget tree by building small trees, driving them with a simulated pointer, keys or
// controller buttons, and comparing a log of the handlers that ran. The handlers append their
// event and the widget's type or label to one string, so a single comparison covers which events
// came, to whom and in what order. A call of frame() sets the mouse globals and walks the tree
// once; a click therefore takes two calls, one with the button held and one with it up. The
// navigation tests extend the fixture with two menus and move the focus without the pointer.
std::string events;
void onBlur(widget *w) { events += "blur" + std::to_string(w->type) + " "; }
void onFocus(widget *w) { events += "focus" + std::to_string(w->type) + " "; }
void onClickA(widget *) { events += "a "; }
void onClickB(widget *) { events += "b "; }
// A widget without a label is logged as "?", since a std::string must not be built from a null
// pointer.
void record(widget *w, const char *ev) { events += std::string(ev) + "@" + (w->label ? w->label : "?") + " "; }
void onClick(widget *w) { record(w, "click"); }
void onAltClick(widget *w) { record(w, "altclick"); }
void onMidClick(widget *w) { record(w, "midclick"); }
void onHover(widget *w) { record(w, "hover"); }
void onLeave(widget *w) { record(w, "blur"); }
void onChange(widget *w) { record(w, "change"); }
void onSubmit(widget *w) { record(w, "submit"); }
void onSelectNext(widget *w) { record(w, "selectNext"); }

struct WidgetTest : ::testing::Test {
	textMesh *m = nullptr;
	void SetUp() override {
		widgetReset();
		controlsReset();
		// The log is shared by the whole file, so it is emptied before each test.
		events.clear();
		screenWidth = 640, screenHeight = 480;
		m = textMeshNew(65536);
		ASSERT_NE(m, nullptr);
	}
	void TearDown() override {
		widgetReset();
		controlsReset();
		textMeshFree(m);
	}
	// One frame of the walk with the pointer at (x, y) and the left, middle and right buttons as given.
	void frame(widget *root, int x, int y, bool left = false, bool middle = false, bool right = false) {
		mousex = x, mousey = y;
		// Any time other than 0 reads as a held button. The walk remembers a press in WF_PRESSED
		// and acts on it when a later frame finds the time at 0.
		mouseClicked[0] = left ? 1000 : 0;
		mouseClicked[1] = middle ? 1000 : 0;
		mouseClicked[2] = right ? 1000 : 0;
		// Emptied in each frame, so that loops of up to 200 frames do not pile up vertices.
		textMeshEmpty(m);
		widgetDraw(root, m, 0, 0, screenWidth, screenHeight);
	}
	widget *button(widget *parent, int x, int y, const char *label) {
		widget *b = widgetNewCPLH(parent, x, y, 100, label, onClick);
		widgetBind(b, "altclick", onAltClick);
		widgetBind(b, "midclick", onMidClick);
		return b;
	}
};

TEST_F(WidgetTest, ChildrenAppendInOrderAndMoveBetweenParents) {
	widget *p = widgetNew(WT_PANEL), *q = widgetNew(WT_PANEL);
	widget *a = widgetNew(WT_BUTTON), *b = widgetNew(WT_LABEL), *c = widgetNew(WT_SLIDER);
	widgetChild(p, a);
	widgetChild(p, b);
	widgetChild(p, c);
	EXPECT_EQ(p->firstChild, a);
	EXPECT_EQ(a->next, b);
	EXPECT_EQ(b->prev, a);
	EXPECT_EQ(c->prev, b);
	// Moving a child has to close the gap it leaves: a and c become neighbours in p in both
	// directions before b counts as a child of q.
	widgetChild(q, b);   // unlinked from p first
	EXPECT_EQ(a->next, c);
	EXPECT_EQ(c->prev, a);
	EXPECT_EQ(q->firstChild, b);
	EXPECT_EQ(b->parent, q);
	widgetFree(a);   // the first child: the parent's list starts at the next one
	EXPECT_EQ(p->firstChild, c);
	widgetFree(p);
	widgetFree(q);
}

TEST_F(WidgetTest, HandlersRunNewestFirstAndOnlyForTheirEvent) {
	widget *w = widgetNew(WT_BUTTON);
	widgetBind(w, "click", onClickA);
	widgetBind(w, "click", onClickB);
	widgetBind(w, "focus", onFocus);
	// The result is the number of handlers that ran, so an event without a handler gives 0, and so
	// does a null widget.
	EXPECT_EQ(widgetEmit(w, "click"), 2);
	EXPECT_EQ(events, "b a ");
	EXPECT_EQ(widgetEmit(w, "submit"), 0);
	EXPECT_EQ(widgetEmit(nullptr, "click"), 0);
	widgetFree(w);
}

TEST_F(WidgetTest, FocusBlursTheOldWidgetAndTheGameScreenTakesIt) {
	initUI();
	ASSERT_NE(widgetGameScreen, nullptr);
	EXPECT_EQ(widgetGameScreen->type, WT_GAME_SCREEN);
	EXPECT_EQ(widgetGameScreen->parent, rootMenu);
	widget *b = widgetNew(WT_BUTTON);
	widgetChild(rootMenu, b);
	widgetBind(b, "blur", onBlur);
	// Bound before any focus change, so the log shows the order: the old widget's blur comes
	// before the new widget's focus.
	widgetBind(widgetGameScreen, "focus", onFocus);
	widgetFocus(b);
	EXPECT_FALSE(gameScreenFocused());
	widgetFocus(widgetGameScreen);
	widgetFocus(widgetGameScreen);   // already focused: no second event
	// The numbers are widget types: 7 is the button and 14 the game screen.
	EXPECT_EQ(events, "blur7 focus14 ");
	EXPECT_TRUE(gameScreenFocused());
	widgetFree(widgetGameScreen);   // freeing the focused widget clears the focus
	EXPECT_EQ(widgetFocused, nullptr);
	EXPECT_FALSE(gameScreenFocused());
}

TEST_F(WidgetTest, TheGameScreensFocusReachesTheInventoryHookSetLater) {
	initUI();
	static int calls;
	calls                 = 0;
	// Set after initUI has bound the game screen's handler, so that handler must look the hook up
	// when the event comes and not keep an earlier value.
	widgetHooks.gameFocus = [](widget *) { calls++; };
	widgetFocus(widgetGameScreen);
	EXPECT_EQ(calls, 1);
}

TEST_F(WidgetTest, LayoutAnchorsNegativePositionsToTheFarEdge) {
	// A negative position counts back from the far edge, with -1 touching it: parent start +
	// parent size - own size + position + 1, so x -16 with width 24 in 512 gives 473. A negative
	// size is parent size + size + 1, so -33 in 480 gives 448.
	const struct {
		int x, y, w, h, px, py, pw, ph;
		widgetRect want;
	} cases[] = {
		{-1, 0, 100, 10, 0, 0, 640, 480, {540, 0, 100, 10}},
		{0, 0, -1, -1, 0, 0, 640, 480, {0, 0, 640, 480}},
		{-16, 0, 24, 10, 0, 0, 512, 100, {473, 0, 24, 10}},
		{10, -1, 50, 32, 100, 20, 300, 200, {110, 188, 50, 32}},   // bottom edge of a parent that starts at 20
		{0, 16, -1, -33, 0, 0, 640, 480, {0, 16, 640, 448}},
		// Anchored with a parent-relative width: the stored -1 is used, the box ends one past the edge.
		{-1, 0, -1, 8, 0, 0, 640, 480, {641, 0, 640, 8}},
	};
	for (const auto &c : cases) {
		widget w{};
		w.x = c.x, w.y = c.y, w.w = c.w, w.h = c.h;
		const widgetRect r = widgetLayout(&w, c.px, c.py, c.pw, c.ph);
		EXPECT_EQ(r.x, c.want.x) << c.x << " " << c.w << " in " << c.pw;
		EXPECT_EQ(r.y, c.want.y) << c.y << " " << c.h << " in " << c.ph;
		EXPECT_EQ(r.w, c.want.w);
		EXPECT_EQ(r.h, c.want.h);
	}
}

TEST_F(WidgetTest, SlideStepsAnEighthAndHidesWhenItShutsThenShowsAtOnce) {
	widget *root = widgetNew(WT_CONTAINER);
	// A size of -1 takes the full size of the parent area, here the whole window.
	root->w = root->h = -1;
	widget *p = widgetNew(WT_PANEL);
	p->w = 100, p->h = 50;
	widgetChild(root, p);
	widgetSlideW(p, 0);
	// Sliding towards 0 makes the panel unselectable at once, before the first frame moves it.
	EXPECT_TRUE(p->flags & WF_NOSELECT);
	std::vector<int> steps;
	int last = p->w, frames = 0;
	// The frame limit ends the loop if a slide should never arrive; the width check after it would
	// then fail.
	while ((p->flags & WF_ANIM_W) && frames++ < 100) {
		// The pointer is kept outside the window, so no hover interferes with the slide.
		frame(root, 1000, 1000);
		steps.push_back(last - p->w);
		last = p->w;
		if (p->w == 0) EXPECT_TRUE(p->flags & WF_HIDDEN) << "hidden in the frame it reaches 0";
		else EXPECT_FALSE(p->flags & WF_HIDDEN);
	}
	ASSERT_GE(steps.size(), 4u);
	// A step is an eighth of the remaining distance, rounded down but at least 1: 100 / 8 = 12
	// leaves 88, 88 / 8 = 11 leaves 77, and 77 / 8 = 9. Without the minimum the slide would stop 7
	// pixels short.
	EXPECT_EQ(steps[0], 12);
	EXPECT_EQ(steps[1], 11);
	EXPECT_EQ(steps[2], 9);
	EXPECT_EQ(steps.back(), 1);
	EXPECT_EQ(p->w, 0);
	// Opening again clears both flags in the call itself, so the panel is visible and selectable
	// while it is still growing.
	widgetSlideW(p, 100);
	EXPECT_FALSE(p->flags & WF_HIDDEN);
	EXPECT_FALSE(p->flags & WF_NOSELECT);
	for (int i = 0; i < 100 && (p->flags & WF_ANIM_W); i++) frame(root, 1000, 1000);
	EXPECT_EQ(p->w, 100);
	EXPECT_FALSE(p->flags & WF_HIDDEN);
}

TEST_F(WidgetTest, ASlideEndingOutsideTheWindowHides) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *p = widgetNew(WT_PANEL);
	p->w = 100, p->h = 50;
	widgetChild(root, p);
	// The window is 640 wide, so a panel at x 640 begins just past its right edge. It hides
	// although its width is still 100.
	widgetSlideX(p, 640);
	for (int i = 0; i < 200 && (p->flags & WF_ANIM_X); i++) frame(root, 1000, 1000);
	EXPECT_EQ(p->x, 640);
	EXPECT_TRUE(p->flags & WF_HIDDEN);
	widgetSlideX(p, 0);
	EXPECT_FALSE(p->flags & WF_HIDDEN);
}

TEST_F(WidgetTest, PressThenLeaveMakesNoClickAndReleaseInsideClicksAndFocuses) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *b = button(root, 10, 10, "B");
	widgetBind(b, "hover", onHover);
	widgetBind(b, "blur", onLeave);
	frame(root, 20, 20, true);   // hover and press
	EXPECT_TRUE(b->flags & WF_PRESSED);
	frame(root, 300, 300, true);   // leave while held
	EXPECT_FALSE(b->flags & WF_PRESSED);
	frame(root, 20, 20);   // back over it, released: no click
	// Coming back counts as a new hover, but the press was forgotten on leaving, so the release
	// has nothing to complete.
	EXPECT_EQ(events, "hover@B blur@B hover@B ");
	EXPECT_EQ(widgetFocused, nullptr);
	events.clear();
	frame(root, 20, 20, true);
	// The button covers x 10 to 110 and y 10 to 42, and both ends belong to it.
	frame(root, 110, 42);   // released on its bottom-right corner (inclusive)
	EXPECT_EQ(events, "click@B ");
	EXPECT_EQ(widgetFocused, b);
}

TEST_F(WidgetTest, ReleaseOnAHiddenOrShuttingWidgetEmitsNothing) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *b = button(root, 10, 10, "B");
	frame(root, 20, 20, true);
	// The press was already taken, so it is the flag set by this call that keeps the release from
	// clicking or focusing.
	widgetSlideH(b, 0);   // sliding shut: unselectable
	frame(root, 20, 20);
	EXPECT_EQ(events, "");
	EXPECT_EQ(widgetFocused, nullptr);
}

TEST_F(WidgetTest, SideButtonsAndTheDeleteZone) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *b = button(root, 10, 10, "B");
	// The last three arguments are left, middle and right: the right button gives altclick, the
	// middle one midclick, and either also moves the focus.
	frame(root, 20, 20, false, false, true);
	frame(root, 20, 20);
	frame(root, 20, 20, false, true, false);
	frame(root, 20, 20);
	EXPECT_EQ(events, "altclick@B midclick@B ");
	EXPECT_EQ(widgetFocused, b);
	events.clear();
	// The left button alone can give two events here. The column at 171 belongs to the "X" and
	// gives altclick; at 170 it is still an ordinary click.
	widget *d = widgetNew(WT_DELETE_BUTTON);
	d->x = 10, d->y = 100, d->w = 200, d->h = 32, d->label = "D";
	widgetBind(d, "click", onClick);
	widgetBind(d, "altclick", onAltClick);
	widgetChild(root, d);
	frame(root, 171, 110, true);   // the "X" zone begins 39 pixels before the right edge at 210
	frame(root, 171, 110);
	frame(root, 170, 110, true);
	frame(root, 170, 110);
	EXPECT_EQ(events, "altclick@D click@D ");
}

TEST_F(WidgetTest, SliderTakesThePointersPositionFromEdgeToEdge) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *s = widgetNew(WT_SLIDER);
	s->x = 100, s->y = 10, s->w = 256, s->h = 32, s->label = "S";
	widgetBind(s, "change", onChange);
	widgetChild(root, s);
	// A pixel is worth 4096 / 256 = 16, measured from the slider's left edge at 100: x 164 gives
	// 64 * 16 = 1024, and the right edge at 356 gives the full 4096.
	const struct {
		int x, want;
	} cases[] = {{100, 0}, {356, 4096}, {228, 2048}, {164, 1024}};
	for (const auto &c : cases) {
		// The button stays down through all four frames, so the value, the change event and the
		// focus do not wait for a release.
		frame(root, c.x, 20, true);
		EXPECT_EQ(s->vali, c.want) << c.x;
	}
	EXPECT_EQ(events, "change@S change@S change@S change@S ");
	EXPECT_EQ(widgetFocused, s);
}

TEST_F(WidgetTest, HitsIgnoreACapturedPointerAndPanels) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	widget *p = widgetNew(WT_PANEL);
	p->w = p->h = 200;
	widgetChild(root, p);
	widget *b = button(p, 0, 0, "B");
	widgetBind(b, "hover", onHover);
	// A captured pointer steers the view, so its position must not reach the widgets, even with
	// the button down.
	mouseHidden = 1;
	frame(root, 20, 20, true);
	EXPECT_EQ(events, "");
	EXPECT_FALSE(p->flags & WF_HOVER);
	mouseHidden = 0;
	frame(root, 20, 20);
	EXPECT_EQ(events, "hover@B ");
	EXPECT_FALSE(p->flags & WF_HOVER) << "panels take no mouse events";
}

TEST_F(WidgetTest, TheSeventeenthPopupOfAFrameIsNotQueued) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	item items[17]{};
	// Taken by reference, so that each slot points at its own array element; the check below
	// compares those addresses.
	for (item &i : items) widgetNewItemSlot(root, 0, 0, &i);   // all under the pointer
	// The walk only adds to the queue and the interface pass empties it. No pass runs here, so the
	// test clears it before and after.
	popupQueueLength = 0;
	frame(root, 10, 10);
	EXPECT_EQ(popupQueueLength, 16u);
	// Index 15 holds the sixteenth slot, so a full queue keeps the earlier entries and turns the
	// newcomer away.
	EXPECT_EQ(popupQueue[15].wid->data, &items[15]);
	popupQueueLength = 0;
}

TEST_F(WidgetTest, ItemSlotsAreSizedByTheScreenClass) {
	// The widths sit on both sides of the steps at 1024, 1536 and 2048. A class adds 16 pixels to
	// the slot: 48 + 16 * class.
	const struct {
		int width, cls, slot;
	} cases[] = {{640, 0, 48}, {1023, 0, 48}, {1024, 1, 64}, {1535, 1, 64}, {1536, 2, 80},
	             {2047, 2, 80}, {2048, 3, 96}, {4000, 3, 96}};
	for (const auto &c : cases) {
		EXPECT_EQ(uiScreenClass(c.width), c.cls) << c.width;
		EXPECT_EQ(uiSlotSize(c.width), c.slot) << c.width;
		// A slot takes its size from the screen width at the moment it is made, so the width is
		// set first.
		screenWidth = c.width;
		widget *s   = widgetNewItemSlot(nullptr, 0, 0, nullptr);
		EXPECT_EQ(s->w, c.slot);
		EXPECT_EQ(s->h, c.slot);
		widgetFree(s);
	}
}

TEST_F(WidgetTest, AFreedWidgetStopsTheWalk) {
	widget *root = widgetNew(WT_CONTAINER);
	root->w = root->h = -1;
	static widget *victim;
	victim     = button(root, 200, 200, "V");
	// The handler frees a sibling in the middle of the walk, which changes the list being walked.
	widget *b  = widgetNewCPLH(root, 10, 10, 100, "B", [](widget *) { widgetFree(victim); });
	frame(root, 20, 20, true);
	mousex = 20, mousey = 20;
	mouseClicked[0] = 0;
	textMeshEmpty(m);
	// The release frame is written out by hand because frame() drops the result, and here false is
	// the point: it says that the walk was cut short.
	EXPECT_FALSE(widgetDraw(root, m, 0, 0, 640, 480));
	EXPECT_EQ(b->firstChild, nullptr);
	EXPECT_EQ(root->firstChild, b);
	EXPECT_EQ(b->next, nullptr);
}

// Two menus in tree order; the first ends with a hidden and a shutting button.
struct NavTest : WidgetTest {
	widget *root, *menuA, *menuB, *a1, *a2, *hiddenA, *shutA, *label, *b1, *b2;
	void SetUp() override {
		WidgetTest::SetUp();
		initUI();   // the game screen comes first here
		root  = rootMenu;
		menuA = widgetNew(WT_PANEL);
		menuB = widgetNew(WT_PANEL);
		widgetChild(root, menuA);
		widgetChild(root, menuB);
		a1      = button(menuA, 0, 0, "a1");
		a2      = button(menuA, 0, 40, "a2");
		hiddenA = button(menuA, 0, 80, "hidden");
		// This button and the next two widgets are obstacles: one is hidden, one unselectable
		// because it is shutting, and the label cannot be selected at all.
		hiddenA->flags |= WF_HIDDEN;
		shutA = button(menuA, 0, 120, "shut");
		widgetSlideH(shutA, 0);
		label = widgetNew(WT_LABEL);
		widgetChild(menuB, label);
		b1 = button(menuB, 0, 0, "b1");
		b2 = widgetNew(WT_SLIDER);
		b2->label = "b2";
		widgetChild(menuB, b2);
	}
};

TEST_F(NavTest, SelectionWalksTheTreeSkippingClosedAndUnselectableWidgets) {
	// The search goes in tree order from the given widget. The game screen comes before the menus
	// but is passed over, so starting at the root gives the first button.
	EXPECT_EQ(widgetNextSel(root), a1);
	EXPECT_EQ(widgetNextSel(a1), a2);
	EXPECT_EQ(widgetNextSel(a2), b1) << "into the next menu, past the hidden, shutting and label";
	EXPECT_EQ(widgetNextSel(b1), b2);
	EXPECT_EQ(widgetNextSel(b2), nullptr);
	EXPECT_EQ(widgetPrevSel(b2), b1);
	EXPECT_EQ(widgetPrevSel(b1), a2);
	EXPECT_EQ(widgetPrevSel(a1), nullptr);
	// Searching backwards from the root gives the last selectable widget of the tree, which is
	// what makes wrapping upwards work.
	EXPECT_EQ(widgetPrevSel(root), b2);
	menuB->flags |= WF_HIDDEN;   // a hidden menu keeps its buttons out
	EXPECT_EQ(widgetNextSel(a2), nullptr);
	EXPECT_EQ(widgetPrevSel(root), a2);
}

TEST_F(NavTest, KeyboardNavigationWrapsThroughTheRootAndUsesSelectionHandlers) {
	// The second argument is the vertical direction, with -1 for down and 1 for up; the third is
	// true when the move came from a letter key.
	menuChangeFocus(0, -1, false);   // nothing focused: down starts at the root
	EXPECT_EQ(widgetFocused, a1);
	menuChangeFocus(0, -1, false);
	menuChangeFocus(0, -1, false);
	menuChangeFocus(0, -1, false);
	EXPECT_EQ(widgetFocused, b2);
	menuChangeFocus(0, -1, false);   // nothing after it: again from the root
	EXPECT_EQ(widgetFocused, a1);
	menuChangeFocus(0, 1, false);    // up from the first: from the root's end
	EXPECT_EQ(widgetFocused, b2);
	// No direction means no step, and the focus stays.
	menuChangeFocus(0, 0, false);
	EXPECT_EQ(widgetFocused, b2);
	// Without the handler the next step down would wrap to a1. With it the event is emitted and
	// the focus is left to the handler.
	widgetBind(b2, "selectNext", onSelectNext);   // a handler replaces the default step
	menuChangeFocus(0, -1, false);
	EXPECT_EQ(widgetFocused, b2);
	EXPECT_EQ(events, "selectNext@b2 ");
}

TEST_F(NavTest, SidewaysMovesAFocusedSliderAndTheGameScreenAndLettersInTextStay) {
	widgetFocus(b2);
	b2->vali = 4000;
	// A sideways step is worth 128, and the result is kept between 0 and 4096: 4000 + 128 stops at
	// 4096, and 100 - 128 stops at 0.
	menuChangeFocus(1, 0, false);
	EXPECT_EQ(b2->vali, 4096);
	b2->vali = 100;
	menuChangeFocus(-1, 0, true);
	EXPECT_EQ(b2->vali, 0);
	widgetFocus(widgetGameScreen);
	menuChangeFocus(0, -1, false);
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	widget *t = widgetNew(WT_TEXT_INPUT);
	// Appended behind the shutting button, the field is the last widget of menuA, so the next
	// selectable one is b1.
	widgetChild(menuA, t);
	widgetFocus(t);
	menuChangeFocus(0, -1, true);   // "s" types into the field
	EXPECT_EQ(widgetFocused, t);
	menuChangeFocus(0, -1, false);  // the arrow moves on
	EXPECT_EQ(widgetFocused, b1);
}

TEST_F(NavTest, ControllerButtonsAreTakenOnce) {
	static int escapes;
	escapes            = 0;
	widgetHooks.escape = [] { escapes++; };
	widget *t = widgetNew(WT_TEXT_INPUT);
	t->label  = "t";
	widgetBind(t, "submit", onSubmit);
	widgetBind(t, "click", onClick);
	widgetBind(t, "altclick", onAltClick);
	widgetChild(menuA, t);
	widgetFocus(t);
	// Three buttons in one update give three results: button 0 emits submit and then click, and
	// the others lead to altclick and the escape hook.
	gamepadButtons[0] = gamepadButtons[1] = gamepadButtons[4] = 1;
	doGamepadMenuUpdate();
	EXPECT_EQ(events, "submit@t click@t altclick@t ");
	EXPECT_EQ(escapes, 1);
	doGamepadMenuUpdate();   // consumed
	EXPECT_EQ(escapes, 1);
	gamepadButtons[12] = 1;   // down
	doGamepadMenuUpdate();
	EXPECT_EQ(widgetFocused, b1);
	// Set again because the update clears a button once it has used it; otherwise one press would
	// step in every frame.
	gamepadButtons[12] = 1;
	doGamepadMenuUpdate();
	EXPECT_EQ(widgetFocused, b2);
	// Left and right change the focused slider, and the value cannot fall below 0. From there one
	// step right gives 128.
	gamepadButtons[13] = 1;   // left
	doGamepadMenuUpdate();
	EXPECT_EQ(b2->vali, 0);
	gamepadButtons[14] = 1;
	doGamepadMenuUpdate();
	EXPECT_EQ(b2->vali, 128);
	gamepadButtons[11] = 1;   // up
	doGamepadMenuUpdate();
	EXPECT_EQ(widgetFocused, b1);
	widgetFocus(widgetGameScreen);
	events.clear();
	// With the game screen focused, neither the confirm button nor down may reach the menus, since
	// the game uses the controller then.
	gamepadButtons[0] = gamepadButtons[12] = 1;
	doGamepadMenuUpdate();
	EXPECT_EQ(events, "");
	EXPECT_EQ(widgetFocused, widgetGameScreen);
}

TEST_F(WidgetTest, TextLogKeepsTheNewest256Entries) {
	widget *log = widgetNew(WT_TEXT_LOG);
	ASSERT_NE(log->data, nullptr);
	widgetAddEntry(log, "");   // ignored
	EXPECT_EQ(widgetLogEntry(log, 0), nullptr);
	// Entry 0 is the newest. Of 300 entries the first 44 are overwritten, so entry 255 is 299 -
	// 255 = 44 and entry 256 does not exist.
	for (int i = 0; i < 300; i++) widgetAddEntry(log, std::to_string(i).c_str());
	EXPECT_STREQ(widgetLogEntry(log, 0), "299");
	EXPECT_STREQ(widgetLogEntry(log, 255), "44");
	EXPECT_EQ(widgetLogEntry(log, 256), nullptr);
	widgetFree(log);
}

TEST_F(WidgetTest, NewTextInputsGetABufferAndTheirFocusHandlers) {
	widget *t = widgetNew(WT_TEXT_INPUT);
	ASSERT_NE(t->data, nullptr);
	EXPECT_EQ(static_cast<char *>(t->data)[0], 0);
	ASSERT_NE(t->handlers, nullptr);
	EXPECT_STREQ(t->handlers->event, "blur");   // bound second, so first in the list
	ASSERT_NE(t->handlers->next, nullptr);
	EXPECT_STREQ(t->handlers->next->event, "focus");
	// Buffers come back to their pool: far more inputs than exist at once can be made over a run.
	for (u32 i = 0; i < 4 * TEXT_INPUT_MAX; i++) {
		widget *u = widgetNew(WT_TEXT_INPUT);
		ASSERT_NE(u->data, nullptr) << i;
		widgetFree(u);
	}
	widgetFree(t);
}

TEST_F(WidgetTest, AnExhaustedPoolGivesNullAndFreedRecordsAreReused) {
	std::vector<widget *> all;
	// The setup made no widgets, so exactly WIDGET_MAX fit and the next request must fail.
	for (u32 i = 0; i < WIDGET_MAX; i++) all.push_back(widgetNew(WT_LABEL));
	EXPECT_NE(all.back(), nullptr);
	// Running out also prints a message; capturing it keeps the test output quiet and lets the
	// test check that it was written.
	testing::internal::CaptureStderr();
	EXPECT_EQ(widgetNew(WT_LABEL), nullptr);
	EXPECT_NE(testing::internal::GetCapturedStderr(), "");
	widgetFree(all[7]);
	// Just one record is free, so the new widget has to get that address, with its type set
	// afresh.
	EXPECT_EQ(widgetNew(WT_BUTTON), all[7]);
	EXPECT_EQ(all[7]->type, WT_BUTTON);
}

}   // namespace
