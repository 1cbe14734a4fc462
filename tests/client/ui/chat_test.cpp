// The chat line: what a submit sends and how it closes, and the history of sent lines with its recall.
#include "client/ui/chat.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "client/game/focus.h"
#include "client/render/gfx.h"
#include "client/ui/console.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "tests/client/render/fakegl.h"

namespace {

// The tests drive the chat widgets as input handling would: text goes into the focused line, a
// submit or click event is emitted, and the outcome is read from this vector, the history and the
// focus. The send service is replaced by a lambda without captures, so what it records has to live
// at namespace scope. SetUp clears it for each test, and the resets there run before the widgets
// are built.
std::vector<std::string> sent;

struct ChatTest : ::testing::Test {
	void SetUp() override {
		fakeGLInstall();
		widgetReset();
		chatReset();
		lispPanelReset();
		screenWidth = 1280, screenHeight = 720;
		sent.clear();
		initUI();
		chatInit();
		lispPanelInit();
		chatServices.send = [](const char *t) {
			sent.push_back(t);
			return true;
		};
	}
	void TearDown() override {
		chatReset();
		lispPanelReset();
		widgetReset();
	}
	std::string line() const { return static_cast<const char *>(chatText->data); }
	// textInputAppend names no target, so chatOpen has to come first to give the line the focus.
	void submit(const char *text) {
		chatOpen();
		textInputAppend(text);
		widgetEmit(chatText, "submit");
	}
};

TEST_F(ChatTest, AnEmptyLineSendsNothingButCloses) {
	// The console is opened too, so that the last two checks show the chat's submit closing both
	// panels.
	lispPanelOpen();
	chatOpen();
	EXPECT_EQ(widgetFocused, chatText);
	EXPECT_EQ(chatPanel->gh, 64);
	widgetEmit(chatText, "submit");
	EXPECT_TRUE(sent.empty());
	EXPECT_EQ(chatHistoryCount, 0);
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	EXPECT_EQ(chatPanel->gh, 0);
	EXPECT_EQ(lispPanel->gh, 0);
	EXPECT_FALSE(lispPanelVisible) << "a console slid shut counts as closed";
}

TEST_F(ChatTest, ALineIsSentRememberedAndCleared) {
	submit("hello there");
	EXPECT_EQ(sent, (std::vector<std::string>{"hello there"}));
	EXPECT_STREQ(chatHistory[0], "hello there");
	EXPECT_EQ(line(), "");
	EXPECT_EQ(widgetFocused, widgetGameScreen);
	// The button beside the line submits as Enter does.
	chatOpen();
	textInputAppend("by button");
	// The button is found as the line's next sibling, so the order in which chatInit creates the
	// widgets matters here.
	widget *button = chatText->next;
	ASSERT_NE(button, nullptr);
	widgetEmit(button, "click");
	EXPECT_EQ(sent.back(), "by button");
}

TEST_F(ChatTest, NineLinesKeepEightAndUpAndDownWalkThemWithWrapAround) {
	for (int i = 1; i <= 9; i++) submit(("line " + std::to_string(i)).c_str());
	EXPECT_EQ(chatHistoryCount, 8);
	EXPECT_STREQ(chatHistory[0], "line 9");
	EXPECT_STREQ(chatHistory[7], "line 2");
	chatOpen();
	std::vector<std::string> ups;
	for (int i = 0; i < 9; i++) {
		menuChangeFocus(0, 1, false);   // the up key
		ups.push_back(line());
	}
	EXPECT_EQ(ups, (std::vector<std::string>{"line 9", "line 8", "line 7", "line 6", "line 5", "line 4", "line 3",
	                                         "line 2", "line 9"}));
	EXPECT_EQ(textInputCursorPos, 6);
	menuChangeFocus(0, -1, false);   // down from the newest wraps to the oldest
	EXPECT_EQ(line(), "line 2");
	widgetFocus(widgetGameScreen);   // leaving the line forgets the place
	EXPECT_EQ(chatHistorySel, -1);
}

TEST_F(ChatTest, UpAndDownWithoutHistoryLeaveTheLine) {
	chatOpen();
	textInputAppend("draft");
	menuChangeFocus(0, -1, false);
	menuChangeFocus(0, 1, false);
	EXPECT_EQ(line(), "draft");
	EXPECT_EQ(widgetFocused, chatText);
}

}   // namespace
