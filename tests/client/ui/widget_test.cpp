// The widget tree's links, handlers in their order, the focus with its blur/focus events, and the game screen.
#include "client/ui/widget.h"

#include <gtest/gtest.h>
#include <string>

namespace {

std::string events;
void onBlur(widget *w) { events += "blur" + std::to_string(w->type) + " "; }
void onFocus(widget *w) { events += "focus" + std::to_string(w->type) + " "; }
void onClickA(widget *) { events += "a "; }
void onClickB(widget *) { events += "b "; }

struct WidgetTest : ::testing::Test {
	void SetUp() override {
		widgetReset();
		events.clear();
	}
	void TearDown() override { widgetReset(); }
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
	widgetBind(widgetGameScreen, "focus", onFocus);
	widgetFocus(b);
	EXPECT_FALSE(gameScreenFocused());
	widgetFocus(widgetGameScreen);
	widgetFocus(widgetGameScreen);   // already focused: no second event
	EXPECT_EQ(events, "blur7 focus14 ");
	EXPECT_TRUE(gameScreenFocused());
	widgetFree(widgetGameScreen);   // freeing the focused widget clears the focus
	EXPECT_EQ(widgetFocused, nullptr);
	EXPECT_FALSE(gameScreenFocused());
}

} // namespace
