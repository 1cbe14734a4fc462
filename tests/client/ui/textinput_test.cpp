// The text field: insertion and deletion with selections, cursor keys, the 255-character limit, the
// clipboard, the platform's text-input mode, and the drawing of placeholder, cursor and selection.
#include "client/ui/textinput.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/widget.h"
#include "tests/client/ui/meshread.h"

namespace {

// Puts one focused text field through typing and key presses and compares its buffer with the
// cursor, mark and length that the field keeps in globals. Text goes in through textInputAppend
// and keys through textInputKey, while the platform callbacks are replaced by lambdas that write
// to the variables here, so a test can read what the field asked of the platform. A call of edit()
// starts a case from a fresh focus. The drawing tests extend the same fixture, render into a mesh
// and look up glyphs and boxes by position.
int changes;
std::string clipboard;
std::vector<std::string> modeCalls;

struct TextInputTest : ::testing::Test {
	widget *t = nullptr;
	void SetUp() override {
		widgetReset();
		changes = 0;
		clipboard.clear();
		modeCalls.clear();
		textInputPlatform.start        = [] { modeCalls.push_back("start"); };
		textInputPlatform.stop         = [] { modeCalls.push_back("stop"); };
		textInputPlatform.clipboardSet = [](const char *s) { clipboard = s; };
		// Reports false for an empty clipboard, and otherwise cuts the text to the caller's
		// capacity, terminator included.
		textInputPlatform.clipboardGet = [](char *out, size_t cap) {
			if (clipboard.empty()) return false;
			snprintf(out, cap, "%s", clipboard.c_str());
			return true;
		};
		t = widgetNew(WT_TEXT_INPUT);
		ASSERT_NE(t, nullptr);
		widgetBind(t, "change", [](widget *) { changes++; });
	}
	void TearDown() override { widgetReset(); }
	char *text() { return static_cast<char *>(t->data); }
	// The field focused with the given text, the cursor and the mark where given.
	void edit(const char *s, int cursor, int mark = -1) {
		// Dropping the focus first makes the next widgetFocus a real change. Focusing a widget
		// that already has the focus emits no event, so the stored length would stay that of the
		// previous case.
		widgetFocus(nullptr);
		strcpy(text(), s);
		widgetFocus(t);
		// Set after the focus, because gaining it puts the cursor at the end of the text.
		textInputCursorPos = cursor;
		textInputMark      = mark;
		changes            = 0;
	}
};

TEST_F(TextInputTest, EditingCases) {
	enum op { TYPE, KEY };
	struct step {
		op o;
		const char *text;   // TYPE
		textInputKeyCode key;
		bool shift, ctrl;
	};
	// The key in a TYPE step is filler; the loop below reads it for KEY steps only.
	const auto type = [](const char *s) { return step{TYPE, s, TIK_A, false, false}; };
	const auto key  = [](textInputKeyCode k, bool shift = false, bool ctrl = false) { return step{KEY, nullptr, k, shift, ctrl}; };
	// A mark of -1 means no selection; otherwise the selection lies between cursor and mark,
	// whichever comes first. With "abc", cursor 3 and mark 1, "bc" is selected, so typing "x"
	// leaves "ax" with the cursor at 2. The last number counts change events: typing over a
	// selection emits one, while deleting a selection by key emits none.
	const struct Case {
		const char *what, *start;
		int cursor, mark;
		std::vector<step> steps;
		const char *want;
		int wantCursor, wantMark, wantChanges;
	} cases[] = {
		{"typing over a selection", "abc", 3, 1, {type("x")}, "ax", 2, -1, 1},
		{"insert in the middle", "ac", 1, -1, {type("b")}, "abc", 2, -1, 1},
		{"backspace", "abc", 2, -1, {key(TIK_BACKSPACE)}, "ac", 1, -1, 1},
		{"delete", "abc", 1, -1, {key(TIK_DELETE)}, "ac", 1, -1, 1},
		{"backspace at the start does nothing", "abc", 0, -1, {key(TIK_BACKSPACE)}, "abc", 0, -1, 0},
		{"delete at the end does nothing", "abc", 3, -1, {key(TIK_DELETE)}, "abc", 3, -1, 0},
		{"select all then backspace: no change event", "hello", 2, -1, {key(TIK_A, false, true), key(TIK_BACKSPACE)}, "", 0, -1, 0},
		{"select all on an empty text, then type", "", 0, -1, {key(TIK_A, false, true), type("q")}, "q", 1, -1, 1},
		{"a mark on the cursor selects nothing", "abc", 2, 2, {key(TIK_BACKSPACE)}, "ac", 1, -1, 1},
		{"home to the first non-blank, then to 0", "  ab", 4, -1, {key(TIK_HOME)}, "  ab", 2, -1, 0},
		{"second home", "  ab", 2, -1, {key(TIK_HOME)}, "  ab", 0, -1, 0},
		{"end to after the last non-blank", "ab  ", 0, -1, {key(TIK_END)}, "ab  ", 2, -1, 0},
		{"second end", "ab  ", 2, -1, {key(TIK_END)}, "ab  ", 4, -1, 0},
		{"end of an empty text", "", 0, -1, {key(TIK_END)}, "", 0, -1, 0},
		{"ctrl+left is home", " x y", 4, -1, {key(TIK_LEFT, false, true)}, " x y", 1, -1, 0},
		{"ctrl+right is end", "x y ", 0, -1, {key(TIK_RIGHT, false, true)}, "x y ", 3, -1, 0},
		{"left and right stop at the ends", "ab", 0, -1, {key(TIK_LEFT), key(TIK_RIGHT), key(TIK_RIGHT), key(TIK_RIGHT)}, "ab", 2, -1, 0},
		{"shift selects, a plain key drops the mark", "abcd", 1, -1, {key(TIK_RIGHT, true), key(TIK_RIGHT, true)}, "abcd", 3, 1, 0},
		{"shift+home then typing replaces", "abcd", 3, -1, {key(TIK_HOME, true), type("Z")}, "Zd", 1, -1, 1},
		{"plain left clears the mark", "abcd", 3, 1, {key(TIK_LEFT)}, "abcd", 2, -1, 0},
		{"a selection deletes as one", "abcdef", 1, 4, {key(TIK_DELETE)}, "aef", 1, -1, 0},
	};
	for (const Case &c : cases) {
		edit(c.start, c.cursor, c.mark);
		for (const step &s : c.steps) {
			if (s.o == TYPE) textInputAppend(s.text);
			else EXPECT_TRUE(textInputKey(s.key, s.shift, s.ctrl)) << c.what;
		}
		EXPECT_STREQ(text(), c.want) << c.what;
		EXPECT_EQ(textInputCursorPos, c.wantCursor) << c.what;
		EXPECT_EQ(textInputMark, c.wantMark) << c.what;
		// The length is stored apart from the text, so each edit has to keep the two in step.
		EXPECT_EQ(textInputBufferLen, (int)strlen(c.want)) << c.what;
		EXPECT_EQ(changes, c.wantChanges) << c.what;
	}
}

TEST_F(TextInputTest, TextStopsAt255Characters) {
	edit("", 0);
	// One character per call: the 45 calls after the 255th must leave both text and cursor where
	// they are.
	for (int i = 0; i < 300; i++) textInputAppend(i % 2 ? "a" : "b");
	EXPECT_EQ(strlen(text()), 255u);
	EXPECT_EQ(textInputCursorPos, 255);
	edit("", 0);
	const std::string big(300, 'z');
	textInputAppend(big.c_str());   // one long paste is cut as well
	EXPECT_EQ(strlen(text()), 255u);
	EXPECT_EQ(textInputBufferLen, 255);
	// The cut applies to the inserted part: 5 characters before the cursor and 5 after it leave
	// room for 245 of the 300, so the old tail begins at index 250.
	edit("0123456789", 5);
	textInputAppend(big.c_str());
	EXPECT_EQ(strlen(text()), 255u);
	EXPECT_EQ(std::string(text()).substr(250), "56789") << "the text after the cursor is kept";
}

TEST_F(TextInputTest, LettersThatAreNotShortcutsAreLeftToTextEvents) {
	edit("ab", 1);
	// A false result tells the caller that the key was not used, so the letter can still arrive as
	// text. Only with ctrl do these four act as shortcuts.
	for (textInputKeyCode k : {TIK_A, TIK_C, TIK_X, TIK_V}) EXPECT_FALSE(textInputKey(k, false, false));
	EXPECT_STREQ(text(), "ab");
	widgetFocus(nullptr);
	EXPECT_FALSE(textInputKey(TIK_BACKSPACE, false, false)) << "no field focused";
}

TEST_F(TextInputTest, ClipboardCopyCutAndPaste) {
	edit("hello world", 5);
	EXPECT_TRUE(textInputKey(TIK_C, false, true));   // nothing selected: the clipboard stays
	EXPECT_EQ(clipboard, "");
	// With the cursor at 5, a mark at 0 selects "hello". Copying keeps the selection, which is why
	// the cut further down needs no new mark.
	textInputMark = 0;
	textInputKey(TIK_C, false, true);
	EXPECT_EQ(clipboard, "hello");
	EXPECT_STREQ(text(), "hello world");
	textInputKey(TIK_X, false, true);
	EXPECT_STREQ(text(), " world");
	EXPECT_EQ(textInputCursorPos, 0);
	// The cut left the cursor at 0, so it has to go to the end before the paste can append.
	textInputKey(TIK_END, false, false);
	textInputKey(TIK_V, false, true);
	EXPECT_STREQ(text(), " worldhello");
	// Insert without a modifier pastes just as ctrl+V does.
	textInputKey(TIK_INSERT, false, false);
	EXPECT_STREQ(text(), " worldhellohello");
	clipboard.clear();
	textInputKey(TIK_V, false, true);   // an empty clipboard pastes nothing
	EXPECT_STREQ(text(), " worldhellohello");
}

TEST_F(TextInputTest, TheModeFollowsTheFocusAndSurvivesThePointerLeaving) {
	// The text is in place before the focus arrives, so the focus handler finds three characters
	// and sets cursor and length from them.
	strcpy(text(), "abc");
	widgetFocus(t);
	EXPECT_EQ(modeCalls, std::vector<std::string>{"start"});
	EXPECT_EQ(textInputCursorPos, 3);
	EXPECT_EQ(textInputBufferLen, 3);
	textInputCursorPos = 1;
	// The pointer leaving the field, or another field, emits "blur" without taking the focus: the mode,
	// the cursor and the length stay, so the next key's text still arrives where the cursor is.
	widgetEmit(t, "blur");
	widget *other = widgetNew(WT_TEXT_INPUT);
	widgetEmit(other, "blur");
	EXPECT_TRUE(textInputStarted);
	EXPECT_EQ(textInputCursorPos, 1);
	EXPECT_EQ(textInputBufferLen, 3);
	textInputAppend("x");
	EXPECT_STREQ(text(), "axbc");
	widgetFocus(other);   // losing the focus stops the mode; the new field starts it again
	EXPECT_EQ(modeCalls, (std::vector<std::string>{"start", "stop", "start"}));
	widgetFocus(nullptr);
	EXPECT_FALSE(textInputStarted);
	EXPECT_EQ(textInputCursorPos, 0);
	EXPECT_EQ(textInputBufferLen, 0);
	textInputBegin();   // no text field focused
	EXPECT_FALSE(textInputStarted);
	// By now the text is "axbc", which is why the cursor is expected at 4 once the mode starts.
	widgetFocused = t;   // focused without its "focus" event: the next event starts the mode at the end
	textInputBegin();
	EXPECT_TRUE(textInputStarted);
	EXPECT_EQ(textInputCursorPos, 4);
	textInputBegin();   // already running: nothing
	EXPECT_EQ(modeCalls, (std::vector<std::string>{"start", "stop", "start", "stop", "start"}));
	widgetFree(t);      // a focused field freed stops the mode
	// The record has gone back to the pool, so the fixture must not keep pointing at it.
	t = nullptr;
	EXPECT_FALSE(textInputStarted);
	EXPECT_EQ(widgetFocused, nullptr);
}

TEST_F(TextInputTest, TheConsoleKeyIsNotTypedWhileItsPanelSlides) {
	widget *panel = widgetNew(WT_PANEL);
	widgetChild(panel, t);
	edit("", 0);
	panel->flags |= WF_ANIM_H;
	// While the parent panel changes its height, a text that is exactly one backquote is dropped.
	// Two backquotes in one call get through, and so does a single one once the flag is cleared.
	textInputAppend("`");
	EXPECT_STREQ(text(), "");
	textInputAppend("``");
	EXPECT_STREQ(text(), "``");
	panel->flags &= ~WF_ANIM_H;
	textInputAppend("`");
	EXPECT_STREQ(text(), "```");
}

TEST_F(TextInputTest, AnOwnerClearingTheBufferNeverLetsTheCursorPastTheText) {
	edit("abcdef", 6);
	// The stored cursor and length still say 6 here. The append has to go by the real text, or "x"
	// would land behind the terminator and stay invisible.
	text()[0] = 0;   // the chat clears its line after a submit
	textInputAppend("x");
	EXPECT_STREQ(text(), "x");
	EXPECT_EQ(textInputCursorPos, 1);
}

struct TextInputDraw : TextInputTest {
	textMesh *m = nullptr;
	void SetUp() override {
		// The base setup comes first, since it resets the widgets and creates the field that gets
		// its label below.
		TextInputTest::SetUp();
		screenWidth = 640, screenHeight = 480;
		m = textMeshNew(4096);
		t->label = "Chat";
	}
	void TearDown() override {
		textMeshFree(m);
		TextInputTest::TearDown();
	}
	std::vector<meshread::prim> draw() {
		// Emptied before each draw, so the primitives read back belong to this call alone.
		textMeshEmpty(m);
		textInputDraw(t, m, 100, 50, 300, 32);
		return meshread::prims(m);
	}
};

TEST_F(TextInputDraw, PlaceholderAtHalfAlphaOnlyWhileEmpty) {
	auto ps = draw();
	const meshread::prim *c = meshread::glyphAt(ps, 108, 58);
	ASSERT_NE(c, nullptr);
	EXPECT_EQ(c->c, 'C');
	// The top byte of a colour is its alpha; 0x7f is about half of 0xff.
	EXPECT_EQ(c->colour >> 24, 0x7fu);
	EXPECT_EQ(m->fgc, TEXT_MESH_WHITE) << "the colour comes back";
	strcpy(text(), "x");
	ps = draw();
	ASSERT_NE(meshread::glyphAt(ps, 108, 58), nullptr);
	EXPECT_EQ(meshread::glyphAt(ps, 108, 58)->c, 'x');
	EXPECT_EQ(meshread::glyphAt(ps, 108, 58)->colour >> 24, 0xffu);
	EXPECT_FALSE(meshread::shows(m, "Chat"));
}

TEST_F(TextInputDraw, CursorBlinksAtItsPlaceAndTheSelectionIsShaded) {
	// Static, so that the clock lambda can read it without a capture.
	static u64 now;
	uiClockMs = [] { return now; };
	strcpy(text(), "abcd");
	widgetFocus(t);
	textInputCursorPos = 1;
	textInputMark      = 3;
	const struct {
		u64 t;
		u32 alpha;
	} blink[] = {{0, 0}, {200, 100}, {510, 255}, {700, 162}, {1022, 1}};
	for (const auto &b : blink) {
		now     = b.t;
		auto ps = draw();
		const meshread::prim *cur = nullptr;
		for (const auto &p : ps)
			if (p.k == meshread::GLYPH && p.c == 127) cur = &p;
		ASSERT_NE(cur, nullptr);
		// Text starts 8 pixels inside the field at 100 and a character is 16 wide, so cursor
		// position 1 lies at 124.
		EXPECT_EQ(cur->x, 108 + 16);
		EXPECT_EQ(cur->colour >> 24, b.alpha) << b.t;
		// The selection from 1 to 3 covers two characters, so its box starts at 124 and is 32
		// wide.
		bool shade = false;
		for (const auto &p : ps)
			shade |= p.k == meshread::BOX && p.colour == 0x40ffffff && p.x == 124 && p.w == 32 && p.h == 16;
		EXPECT_TRUE(shade);
	}
	// Position 20 would be at 108 + 20 * 16 = 428, while the field ends at 100 + 300 = 400.
	textInputCursorPos = 20;   // past the field's right limit: no cursor
	strcpy(text(), "abcdefghijklmnopqrstuvwxyz");
	for (const auto &p : draw()) EXPECT_FALSE(p.k == meshread::GLYPH && p.c == 127);
}

}   // namespace
