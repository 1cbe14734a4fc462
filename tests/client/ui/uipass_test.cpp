// The interface pass on the recording GL: its drawing state around the meshes, the pointer capture with the
// crosshair or the cursor, the mouse-button times the widgets read, the name popups, the projection of
// window pixels, and that everything it draws faces the viewer (face culling stays on).
#include "client/ui/uipass.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/tick.h"
#include "client/render/frame.h"
#include "client/render/gfx.h"
#include "client/render/matrix.h"
#include "client/render/textmesh.h"
#include "client/ui/hud.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "client/ui/widgetdraw.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "tests/client/render/fakegl.h"
#include "tests/client/ui/meshread.h"

namespace {

// Runs the interface pass frame by frame against a recording GL, a settable clock and a fake
// mouse. A test chooses the focused widget, sets the pointer variables and calls renderUI; the
// focus decides whether the pointer is captured with a crosshair or released with a cursor. The
// results are read from the recorded GL calls, the list of captures, the button times and the
// three meshes. Mouse buttons are read at the end of a frame, so widgets react to a press or
// release one frame later.
u64 now;
std::vector<std::string> captures;
int pointerX, pointerY;
u32 pointerButtons;

struct UIPassTest : ::testing::Test {
	character me{};
	void SetUp() override {
		fakeGLInstall();
		widgetReset();
		hudReset();
		uiPassReset();
		controlsReset();
		tickReset();
		screenWidth = 800, screenHeight = 600;
		// The clock starts above 0 because a button time of 0 means that the button is up.
		now = 10000;
		uiClockMs = [] { return now; };
		captures.clear();
		pointerX = 100, pointerY = 120, pointerButtons = 0;
		// Logs each change of capture with its position, so a test can check both where the
		// pointer went and how often the platform was called.
		uiPlatform.mouseCapture = [](bool on, int x, int y) {
			captures.push_back((on ? "capture " : "release ") + std::to_string(x) + " " + std::to_string(y));
		};
		uiPlatform.mouseRead = [](int *x, int *y) {
			*x = pointerX, *y = pointerY;
			return pointerButtons;
		};
		guim          = textMeshNew(65536);
		cursorMesh    = textMeshNew(8);
		crosshairMesh = textMeshNew(16);
		initUI();
		me.hp = 20, me.zoom = 1.f;
		// The pass reads the player through this global, so it points at the fixture's own
		// character until TearDown clears it.
		player = &me;
		blockTypeInit();
	}
	void TearDown() override {
		player      = nullptr;
		gameRunning = 0;
		textMeshFree(guim);
		textMeshFree(cursorMesh);
		textMeshFree(crosshairMesh);
		// Cleared so that no global keeps the address of a freed mesh; SetUp allocates new ones
		// for the next test.
		guim = cursorMesh = crosshairMesh = nullptr;
		widgetReset();
		hudReset();
		uiPassReset();
		controlsReset();
		tickReset();
	}
};

TEST_F(UIPassTest, InitUIPutsThePassIntoTheFrame) { EXPECT_EQ(frameRenderUI, &renderUI); }

TEST_F(UIPassTest, NothingIsHiddenByDepthWhileTheInterfaceDrawsAndTheSceneGetsItBack) {
	widgetFocus(widgetGameScreen);
	renderUI();
	// Reduces the recorded calls to the depth state changes and the draws between them.
	// Consecutive draws collapse into one "draw", so the list shows order and not number; the
	// number is checked separately at the end.
	std::vector<std::string> order;
	for (const fakeGLCall &c : fakeGLCalls) {
		if (c.fn == "DepthFunc") order.push_back(c.args[0] == GL_ALWAYS ? "always" : c.args[0] == GL_LEQUAL ? "lequal" : "?");
		if (c.fn == "DepthMask") order.push_back(c.args[0] ? "write" : "nowrite");
		if (c.fn == "DrawArrays" && (order.empty() || order.back() != "draw")) order.push_back("draw");
	}
	EXPECT_EQ(order, (std::vector<std::string>{"always", "nowrite", "draw", "write", "lequal"}));
	EXPECT_EQ(fakeGLCallsOf("DrawArrays").size(), 2u) << "the interface and the crosshair";
}

TEST_F(UIPassTest, TheGameViewCapturesThePointerAndShowsTheCrosshair) {
	widgetFocus(widgetGameScreen);
	me.inaccuracy = 5.f;
	renderUI();
	EXPECT_EQ(captures, std::vector<std::string>{"capture 400 300"});
	EXPECT_EQ(mouseHidden, 1);
	// Four arrow heads of three vertices each. The vertices at 0, 3, 6 and 9 are their tips, which
	// the inaccuracy of 5 puts 5 pixels from the centre at (400, 300).
	EXPECT_EQ(crosshairMesh->dataCount, 12u);
	EXPECT_EQ(cursorMesh->dataCount, 0u);
	// Each arrow head points at the centre from 5 pixels out.
	const textMeshVertex *v = crosshairMesh->dataBuffer;
	EXPECT_EQ(v[0].x, 400);
	EXPECT_EQ(v[0].y, 305);
	EXPECT_EQ(v[3].x, 395);
	EXPECT_EQ(v[6].y, 295);
	EXPECT_EQ(v[9].x, 405);
	renderUI();   // already captured
	EXPECT_EQ(captures.size(), 1u);

	widget *b = widgetNewCPLH(rootMenu, 10, 10, 100, "Menu", nullptr);
	widgetFocus(b);
	mousex = 100, mousey = 120;
	renderUI();
	EXPECT_EQ(captures.back(), "release 100 120");
	EXPECT_EQ(mouseHidden, 0);
	// One quad made of two triangles; the cursor image is 32 pixels wide, from 100 to 132.
	EXPECT_EQ(cursorMesh->dataCount, 6u);
	EXPECT_EQ(cursorMesh->dataBuffer[2].x, 100);   // the quad's top-left corner
	EXPECT_EQ(cursorMesh->dataBuffer[2].y, 120);
	EXPECT_EQ(cursorMesh->dataBuffer[5].x, 132);
}

TEST_F(UIPassTest, ButtonTimesForTheWidgets) {
	widget *b = widgetNewCPLH(rootMenu, 10, 10, 100, "B", nullptr);
	widgetFocus(b);
	// Bit 1 is the left button and bit 4 the right one, which arrive in entries 0 and 2; entry 1,
	// the middle button, stays 0.
	pointerButtons = 1 | 4;   // left and right down
	renderUI();
	EXPECT_EQ(mouseClicked[0], now);
	EXPECT_EQ(mouseClicked[1], 0u);
	EXPECT_EQ(mouseClicked[2], now);
	const u64 down = now;
	now += 400;
	renderUI();
	EXPECT_EQ(mouseClicked[0], down) << "held less than 500 ms";
	// The button has now been held for 600 ms. Past 500 ms the stored time moves on by 50, from
	// 10000 to 10050, and is not replaced by the current time.
	now += 200;
	renderUI();
	EXPECT_EQ(mouseClicked[0], down + 50);
	// Releasing the left button clears its own entry and leaves the right one running.
	pointerButtons = 4;
	renderUI();
	EXPECT_EQ(mouseClicked[0], 0u);
	EXPECT_NE(mouseClicked[2], 0u);
	now = 0;   // even at time 0 a held button reads as held
	pointerButtons = 1;
	renderUI();
	EXPECT_NE(mouseClicked[0], 0u);
}

TEST_F(UIPassTest, AClickNeedsThePressSeenInAFrame) {
	// Static, because the click handler is a lambda without a capture; it is set to 0 again for
	// each run of the test.
	static int clicks;
	clicks    = 0;
	widget *b = widgetNewCPLH(rootMenu, 10, 10, 100, "B", [](widget *) { clicks++; });
	widgetFocus(b);
	pointerX = 20, pointerY = 20;
	renderUI();   // the pointer arrives
	pointerButtons = 1;
	renderUI();   // the frame reads the press at its end
	renderUI();   // the widgets see it held
	pointerButtons = 0;
	// This frame still shows the widgets a held button and reads the release at its end. The click
	// comes in the next frame, and it must come once.
	renderUI();
	renderUI();
	EXPECT_EQ(clicks, 1);
}

TEST_F(UIPassTest, ItemPopupsShowTheNameAboveTheSlotInsideTheWindow) {
	item dirt{BLOCK_DIRT, 5}, empty{};
	widget *a = widgetNewItemSlot(rootMenu, 100, 200, &dirt);
	widgetNewItemSlot(rootMenu, 300, 200, &empty);
	widget *edge = widgetNewItemSlot(rootMenu, 790, 5, &dirt);
	// A focused slot names its item as well as one under the pointer, which is how "Dirt" appears
	// while the pointer is elsewhere.
	widgetFocus(a);
	pointerX = mousex = 310, pointerY = mousey = 210;   // over the empty one: queued, but nothing to name
	renderUI();
	EXPECT_EQ(popupQueueLength, 0u) << "drawn and emptied";
	// The window is 800 wide, so a slot measures 48 and its middle is at 124. The 80 pixel box
	// starts at 84 and the first letter at (92, 176).
	const auto ps = meshread::prims(guim);
	// "Dirt": box 16 * 5 wide, centred on the slot, 32 above it; the text 8 pixels in.
	const meshread::prim *d = meshread::glyphAt(ps, 100 + 24 - 40 + 8, 200 - 32 + 8);
	ASSERT_NE(d, nullptr);
	EXPECT_EQ(d->c, 'D');
	int names = 0;
	for (const std::string &l : meshread::lines(guim)) names += l.find("Dirt") != std::string::npos;
	EXPECT_EQ(names, 1);
	widgetFocus(edge);   // near the right edge and the top: moved inside
	renderUI();
	// Centred, the box would run from 774 to 854 and start at y -27. It is pushed back to end at
	// 800 and to start at 0.
	const auto ps2 = meshread::prims(guim);
	const meshread::prim *e = meshread::glyphAt(ps2, 800 - 80 + 8, 0 + 8);
	ASSERT_NE(e, nullptr);
	EXPECT_EQ(e->c, 'D');
}

TEST_F(UIPassTest, TheProjectionMapsWindowPixelsToTheClipSquare) {
	screenWidth = 1280, screenHeight = 720;
	resizeUI();
	// The matrix is stored by columns, so the factors for the x result are elements 0, 4 and 12.
	const auto apply = [](float x, float y, float out[2]) {
		out[0] = matOrthoProj[0] * x + matOrthoProj[4] * y + matOrthoProj[12];
		out[1] = matOrthoProj[1] * x + matOrthoProj[5] * y + matOrthoProj[13];
	};
	float p[2];
	apply(0, 0, p);
	EXPECT_FLOAT_EQ(p[0], -1.f);
	EXPECT_FLOAT_EQ(p[1], 1.f);
	apply(1280, 720, p);
	EXPECT_FLOAT_EQ(p[0], 1.f);
	EXPECT_FLOAT_EQ(p[1], -1.f);
	// Near -1 and far 16 as an orthographic projection takes them: the interface's z 0 lies inside.
	EXPECT_FLOAT_EQ(matOrthoProj[10] * 1.f + matOrthoProj[14], -1.f);
	// The viewer looks along negative z, so the far distance 16 is the plane z = -16 and maps to
	// 1.
	EXPECT_FLOAT_EQ(matOrthoProj[10] * -16.f + matOrthoProj[14], 1.f);
}

// Twice the signed area of a triangle as seen on the screen (y downward): positive winds counter-clockwise.
long screenArea(const textMeshVertex *t) {
	// For (0,0), (0,10), (10,0), which goes down and then back up to the right, the result is 100,
	// so the triangle counts as facing the viewer.
	return -((long)(t[1].x - t[0].x) * (t[2].y - t[0].y) - (long)(t[2].x - t[0].x) * (t[1].y - t[0].y));
}

void expectAllFaceTheViewer(const textMesh *m, const char *what) {
	int back = 0;
	// Steps through whole triangles; one without any area gives 0 and is not counted as turned
	// away.
	for (u32 i = 0; i + 3 <= m->dataCount; i += 3)
		if (screenArea(m->dataBuffer + i) < 0) back++;
	EXPECT_EQ(back, 0) << what << ": triangles that face culling would drop";
}

TEST_F(UIPassTest, EverythingTheInterfaceDrawsFacesTheViewer) {
	gameRunning = 1;
	// Static, since hudSources keeps pointers to these arrays beyond the block that fills them.
	static char chat[HUD_CHAT_LINES][256];
	static u8 debug = 1;
	strcpy(chat[11], "hello");
	hudSources.chatLog   = chat;
	hudSources.debugInfo = &debug;
	overlayColorAnimDst  = 0x80000000;
	me.inventory[0]      = {BLOCK_STONE, 12};
	static item slot{BLOCK_DIRT, 3};
	const u32 types[] = {WT_PANEL, WT_GRADIENT, WT_RULE, WT_LABEL, WT_TEXT_INPUT, WT_BUTTON, WT_RADIO,
	                     WT_DELETE_BUTTON, WT_SLIDER, WT_ITEM_SLOT, WT_SCROLL_TEXT};
	int y = 0;
	for (u32 t : types) {
		// The value serves twice: as the slider's position at its start, middle and end, and
		// divided by 16 as a sideways offset that puts the three copies at x 10, 138 and 266.
		for (int v : {0, 2048, 4096}) {
			widget *w = widgetNew(t);
			w->x = 10 + v / 16, w->y = y, w->w = 200, w->h = 32, w->label = "Label";
			if (t == WT_SLIDER) w->vali = v;
			if (t == WT_ITEM_SLOT) w->data = &slot;
			if (t == WT_RADIO) w->flags |= WF_ACTIVE;
			widgetChild(rootMenu, w);
			if (v == 4096) widgetFocus(w);
		}
		y += 40;
	}
	pointerX = mousex = 20, pointerY = mousey = 5;
	renderUI();
	expectAllFaceTheViewer(guim, "interface");
	// The focus selects which pointer mesh gets filled: the game screen gives the crosshair, no
	// focus at all gives the cursor.
	widgetFocus(widgetGameScreen);
	renderUI();
	expectAllFaceTheViewer(crosshairMesh, "crosshair");
	widgetFocus(nullptr);
	renderUI();
	expectAllFaceTheViewer(cursorMesh, "cursor");
}

TEST_F(UIPassTest, TheHeadsUpDisplayOnlyInAGame) {
	// With no bytes received in this session, a running game shows the connecting message.
	recvBytesCurrentSession = 0;
	gameRunning             = 0;
	renderUI();
	EXPECT_FALSE(meshread::shows(guim, "Connecting"));
	gameRunning = 1;
	renderUI();
	EXPECT_TRUE(meshread::shows(guim, "Connecting to server"));
	// The pass must leave the mesh on font 0 after the heads-up display has drawn.
	EXPECT_EQ(guim->font, 0);
}

}   // namespace
