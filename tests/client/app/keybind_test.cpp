// The script key table: a key press calls the script function at its scancode with the scancode, only
// while no text field has the focus; unbound and out-of-table keys evaluate to nothing.
#include "tests/client/app/input_fixture.h"

#include "client/app/keybind.h"
#include "common/script/eval.h"
#include "common/script/reader.h"
#include "common/script/root.h"

using namespace inputfix;

namespace {

lVal *evalText(const char *text) {
	lVal *r = nullptr;
	for (lVal *n = lRead(text); lIsPair(n); n = n->vList.cdr)
		if (n->vList.car) r = lEval(clRoot, n->vList.car);
	return r;
}

// The scancodes the bound function has seen, in order.
std::string keyLog() {
	lVal *v = evalText("key-log");
	return v && v->type == LV_STRING ? lStringOf(v)->data : "?";
}

struct KeyBinding : InputTest {
	void SetUp() override {
		InputTest::SetUp();
		lInit();
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
		// The client script's table: 256 empty entries.
		evalText("(def input-keydown (arr-new 256))");
		evalText("(def key-log \"\") (def log-key (λ (k) (set! key-log (cat key-log k \" \")) k))");
		// Bindings of the letter e (scancode 8) and of F1 (58).
		evalText("(arr-set! input-keydown 8 log-key) (arr-set! input-keydown 58 log-key)");
	}
	void TearDown() override {
		clRoot = nullptr;
		InputTest::TearDown();
	}
};

TEST_F(KeyBinding, BoundKeyCallsItsFunctionWithTheScancode) {
	const struct {
		SDL_Scancode sc;
		const char *want;
	} cases[] = {
		{SDL_SCANCODE_E, "8 "},
		{SDL_SCANCODE_F1, "8 58 "},
		{SDL_SCANCODE_Z, "8 58 "},            // unbound: a nil entry, nothing happens
		{SDL_SCANCODE_AUDIONEXT, "8 58 "},    // beyond the 256 entries of the table
		{SDL_SCANCODE_E, "8 58 8 "},
	};
	for (const auto &c : cases) {
		keyDown(c.sc);
		EXPECT_EQ(keyLog(), c.want) << SDL_GetScancodeName(c.sc);
	}
	keyUp(SDL_SCANCODE_E);   // releases call nothing
	EXPECT_EQ(keyLog(), "8 58 8 ");
}

TEST_F(KeyBinding, CalledWhateverHasTheFocusExceptATextField) {
	const struct {
		widget *focus;
		const char *want;
	} cases[] = {
		{gameScreen(), "8 "}, {menuButton(), "8 8 "}, {nullptr, "8 8 8 "},
		{textInput(), "8 8 8 "}, {consoleInput(), "8 8 8 "},
	};
	for (const auto &c : cases) {
		widgetFocused = c.focus;
		keyDown(SDL_SCANCODE_E);
		EXPECT_EQ(keyLog(), c.want) << widgetName(c.focus);
	}
}

TEST_F(KeyBinding, DirectCallAndMissingTable) {
	lVal *r = keybindCall(58);   // the function's own result
	ASSERT_NE(r, nullptr);
	EXPECT_EQ(r->type, LV_INT);
	EXPECT_EQ(r->vInt, 58);
	evalText("(undefine! input-keydown)");
	keybindCall(8);   // no table: nothing bound, nothing called
	EXPECT_EQ(keyLog(), "58 ");
	clRoot = nullptr;
	EXPECT_EQ(keybindCall(8), nullptr);
}

}   // namespace
