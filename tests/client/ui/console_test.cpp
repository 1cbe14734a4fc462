// The script console over a real script root: evaluation into the log, recall of earlier inputs, completion
// of symbol names, remote requests with the replies that replace their lines, and the drawing of its lines.
#include "client/ui/console.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>

#include "client/game/focus.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "tests/client/render/fakegl.h"
#include "tests/client/ui/meshread.h"

namespace {

std::vector<std::pair<int, std::string>> requests;

struct ConsoleTest : ::testing::Test {
	void SetUp() override {
		fakeGLInstall();
		widgetReset();
		lispPanelReset();
		screenWidth = 1280, screenHeight = 720;
		requests.clear();
		lInit();
		clRoot = lispCoreRoot();
		lDefineVal(clRoot, "print", lValInt(1));
		lDefineVal(clRoot, "progn", lValInt(2));
		lAddNativeFunc(clRoot, "s", "(...body)", "Evaluates ...body on the serverside", lispPanelSEval);
		consoleServices.sendSExpr = [](u8 id, const char *text) {
			requests.emplace_back(id, text);
			return true;
		};
		initUI();
		lispPanelInit();
		lispPanelOpen();
	}
	void TearDown() override {
		lispPanelReset();
		widgetReset();
		clRoot = nullptr;
	}
	std::string input() const { return static_cast<const char *>(lispInput->data); }
	std::string entry(int i) const {
		const char *e = widgetLogEntry(lispLog, i);
		return e ? e : "<none>";
	}
	void type(const char *text) {
		textInputAppend(text);
		lispPanelAutocompleteTrigger();   // as input handling does on every event
	}
	void frames(int n) {
		for (int i = 0; i < n; i++) lispPanelCheckAutoComplete();
	}
	void enter() { widgetEmit(lispInput, "submit"); }
	std::vector<std::string> completions() const {
		std::vector<std::string> r;
		for (int i = 0; i < lispAutoCompleteLen; i++) r.emplace_back(lispAutoCompleteList[i]);
		return r;
	}
};

TEST_F(ConsoleTest, EvaluatesIntoTheLogAndUpRecallsTheInputSkippingItsResult) {
	EXPECT_EQ(widgetFocused, lispInput);
	type("(+ 1 2)");
	enter();
	EXPECT_EQ(entry(1), "> (+ 1 2)");
	EXPECT_EQ(entry(0), "  3");
	EXPECT_EQ(input(), "");
	enter();   // an empty line does nothing
	EXPECT_EQ(entry(2), "<none>");
	type("\"text\"");
	enter();
	EXPECT_EQ(entry(0), "  text") << "the result loses its double quotes";
	menuChangeFocus(0, 1, false);   // up
	EXPECT_EQ(input(), "\"text\"");
	menuChangeFocus(0, 1, false);
	EXPECT_EQ(input(), "(+ 1 2)");
	EXPECT_EQ(textInputCursorPos, 7);
	menuChangeFocus(0, 1, false);   // nothing older: stays
	EXPECT_EQ(input(), "(+ 1 2)");
	menuChangeFocus(0, -1, false);   // down
	EXPECT_EQ(input(), "\"text\"");
	menuChangeFocus(0, -1, false);
	EXPECT_EQ(input(), "") << "past the newest the line is cleared";
	EXPECT_EQ(widgetFocused, lispInput);
}

TEST_F(ConsoleTest, PrCompletesToPrintAndPrognAndEnterInsertsInsteadOfEvaluating) {
	type("pr");
	frames(1);
	EXPECT_TRUE(completions().empty()) << "the lookup waits two frames after the last event";
	frames(1);
	std::vector<std::string> c = completions();
	EXPECT_NE(std::find(c.begin(), c.end(), "print"), c.end());
	EXPECT_NE(std::find(c.begin(), c.end(), "progn"), c.end());
	for (const std::string &s : c) EXPECT_EQ(s.rfind("pr", 0), 0u) << s;
	EXPECT_EQ(lispAutoCompleteSelection, -1);
	menuChangeFocus(0, -1, false);   // down selects the last
	EXPECT_EQ(lispAutoCompleteSelection, lispAutoCompleteLen - 1);
	const std::string chosen = c.back();
	menuChangeFocus(0, 1, false);   // up from the last goes back to none
	EXPECT_EQ(lispAutoCompleteSelection, -1);
	menuChangeFocus(0, -1, false);
	enter();
	EXPECT_EQ(input(), chosen);
	EXPECT_EQ(entry(0), "<none>") << "nothing evaluated";
	EXPECT_EQ(lispAutoCompleteLen, 0);
	// The completed word does not bring its list back: the next Enter evaluates.
	lispPanelAutocompleteTrigger();
	frames(2);
	EXPECT_EQ(lispAutoCompleteLen, 0);
	enter();
	EXPECT_EQ(entry(1), "> " + chosen);
}

TEST_F(ConsoleTest, OneCompletionIsSelectedAndDescribedAndEnterCompletesTheWordAtTheCursor) {
	type("(pri)");
	textInputCursorPos = 4;   // inside the word
	lispPanelAutocompleteTrigger();
	frames(2);
	ASSERT_EQ(completions(), (std::vector<std::string>{"print"}));
	EXPECT_EQ(lispAutoCompleteSelection, 0);
	EXPECT_STREQ(lispAutoCompleteDescriptionSymbol, "print");
	enter();
	EXPECT_EQ(input(), "(print)");
	EXPECT_EQ(textInputCursorPos, 6);
	// Nothing focused: the description goes and the countdown stops.
	widgetFocus(nullptr);
	lispPanelAutocompleteTrigger();
	frames(1);
	EXPECT_EQ(lispAutoCompleteDescription[0], 0);
	EXPECT_EQ(lispInputCheckCountdown, -1);
}

TEST_F(ConsoleTest, RemoteRequestsSendTheBeginFormAndTheirRepliesReplaceTheLine) {
	type("(s (+ 1 2))");
	enter();
	ASSERT_EQ(requests.size(), 1u);
	EXPECT_EQ(requests[0].first, 1);
	EXPECT_EQ(requests[0].second, "(begin (+ 1 2))");
	EXPECT_EQ(entry(0), "  SEv001");
	type("(s (def x 4) x)");
	enter();
	EXPECT_EQ(requests[1].first, 2);
	lispPanelShowReply("SEv001", "3");
	EXPECT_EQ(entry(2), "  3");
	EXPECT_EQ(entry(0), "  SEv002");
	lispPanelShowReply("SEv002", "4");
	EXPECT_EQ(entry(0), "  4");
	// Ids run 1..255 and never give 0.
	for (int i = 0; i < 253; i++) lispPanelSEval(clRoot, nullptr);
	EXPECT_EQ(requests.back().first, 255);
	lispPanelSEval(clRoot, nullptr);
	EXPECT_EQ(requests.back().first, 1);
}

TEST_F(ConsoleTest, LinesShowThePromptTheLogItsEntriesAndAnUnclosedBracketItsGhost) {
	textMesh *m = textMeshNew(65536);
	type("(+ 1 (* 2");
	widgetFocus(nullptr);   // no cursor glyph over the first ghost
	textMeshEmpty(m);
	textInputDraw(lispInput, m, 64, 600, 1152, 32);
	EXPECT_TRUE(meshread::shows(m, "> (+ 1 (* 2))")) << "prompt, text and two ghost brackets";
	int ghosts = 0;
	for (const meshread::prim &p : meshread::prims(m))
		if (p.k == meshread::GLYPH && p.c == ')') ghosts += (p.colour >> 24) < 0xff;
	EXPECT_EQ(ghosts, 2);

	widgetFocus(lispInput);
	textInputReplace(lispInput, "", 0);
	type("(+ 1 2)");
	enter();
	textMeshEmpty(m);
	lispLogDraw(m, lispLog, 64, 0, 1152, 400);
	const std::vector<meshread::prim> log = meshread::prims(m);
	// The result sits at the bottom, 48 pixels in; its input above it at the left edge with the prompt.
	EXPECT_NE(meshread::glyphAt(log, 64 + 48, 400 - 2 - 16), nullptr);
	EXPECT_NE(meshread::glyphAt(log, 64, 400 - 2 - 32), nullptr);
	EXPECT_TRUE(meshread::shows(m, "> (+ 1 2)"));
	textMeshFree(m);
}

}   // namespace
