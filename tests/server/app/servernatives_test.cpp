// The server natives and the server script as two connected players use them through the remote console:
// who a native acts on, what each sends, the blocks, animals and time it changes, the sizes one line may
// edit, and the script's help pages and countdown on the coroutine passes.
#include "tests/support/net_fixture.h"

#include "common/game/rain.h"
#include "common/game/block.h"
#include "common/game/entity.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/game/weather.h"
#include "common/script/gc.h"
#include "common/script/natives.h"
#include "server/app/serverlisp.h"
#include "server/app/servernatives.h"
#include "server/sim/itemdrop.h"
#include "server/sim/mining.h"
#include "server/sim/tick.h"
#include "tests/common/script/lumil_fixture.h"


namespace {

// Nothing moves this clock but the tests, and SetUp does not put it back, so a test may rely on
// differences between readings but not on the value it starts from.
u64 tickMs = 1000000;
u64 tickClock() { return tickMs; }
// The library's timeouts read msecs: here the same hand-moved clock.
lVal *testMsecs(lClosure *, lVal *) { return lValInt(static_cast<i32>(tickMs)); }

// Blocks of the sky layer the fixture's spawn lies in: generation makes nothing there.
constexpr int SKY_X = 128 * 256 + 40, SKY_Y = 120 * 256 + 40, SKY_Z = 128 * 256 + 40;

// Al sits in slot 0 and Bea in slot 1. Most tests speak as Bea, so a native that wrongly fell back
// to slot 0 would show in Al's inbox instead of passing unnoticed.
struct ServerNatives : NetTest {
	testClient a, b;
	void SetUp() override {
		gameNativesInstall(GAME_SERVER);
		NetTest::SetUp();
		itemDropServerReset();
		serverNativesAdd(clRoot);
		serverNativesEvalScript(clRoot);
		itemTypeInit();
		evalText("(event-fire \"on-init\")");
		blockTypeInit();
		// Bound after the natives and the script are in place, so that script timeouts follow
		// tickMs. With a clock of its own, msecs would not move in step with the passes a test
		// makes by hand.
		lAddNativeFunc(clRoot, "msecs", "()", "Returns monotonic msecs", testMsecs);
		lGCCollect();
		tickReset();
		updateWorldClock = tickClock;
		quit             = 0;
		ASSERT_EQ(join(&a, "Al"), 0);
		ASSERT_EQ(join(&b, "Bea"), 1);
		pump({&a, &b}, 3);
		// Joining causes messages of its own. They are dropped here so that the counts in the
		// tests cover only what a console line sent.
		a.inbox.clear();
		b.inbox.clear();
	}
	void TearDown() override {
		NetTest::TearDown();
		tickReset();
		// quit is a global that outlives the fixture, and (quit!) sets it, so it is cleared on
		// both sides of a test.
		quit = 0;
	}
	// Evaluates text in t's closure; every message the line causes is in the inboxes when it returns, as
	// the natives send before the answer is queued.
	std::string ask(testClient *t, const std::string &text) {
		msgLispSExpr m{};
		m.id = 4;
		// A text longer than the message's field is cut here without a word, so long strings in a
		// test must leave room for the closing parentheses.
		snprintf(m.text, sizeof m.text, "%s", text.c_str());
		EXPECT_TRUE(testClientSend(t, m));
		msgLispSExpr reply;
		// The placeholder matches none of the expected replies, so a missing answer fails the
		// comparison at the caller even where "" is expected.
		if (!waitMsg({&a, &b}, t, MSG_LISP_SEXPR, &reply, 10000)) return "<no answer>";
		// The wait ends with t's reply. These further rounds let the other client receive what the
		// same line sent to it.
		pump({&a, &b}, 3);
		return reply.text;
	}
	// Takes every message of the type out of the inbox, read as M.
	template <class M> static std::vector<M> take(testClient *t, uint8_t type) {
		std::vector<M> out;
		for (auto it = t->inbox.begin(); it != t->inbox.end();) {
			// Messages of other types stay in their order for a later take, so a test can check
			// inventory and equipment from the same line one after the other.
			if (it->type != type) {
				++it;
				continue;
			}
			const packet p{it->type, static_cast<uint32_t>(it->payload.size()), it->payload.data(), PACKET_TO_CLIENT};
			M m;
			// A message that does not read as M is still erased but not returned, so it shows up
			// as a missing element in the caller's count. The packet points into the payload,
			// which is why the erase comes last.
			if (msgRead(p, &m)) out.push_back(m);
			it = t->inbox.erase(it);
		}
		return out;
	}
	static std::string vecText(int x, int y, int z) {
		return "(vec " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) + ")";
	}
	// Counts the blocks equal to b in the half-open box from (x0, y0, z0). Calling it with a box
	// larger than the edited one also shows that nothing spilled over the edges.
	static int countBlocks(int x0, int y0, int z0, int w, int h, int d, u8 b) {
		int n = 0;
		for (int x = x0; x < x0 + w; x++)
			for (int y = y0; y < y0 + h; y++)
				for (int z = z0; z < z0 + d; z++) n += worldGetB(x, y, z) == b;
		return n;
	}
	character *chr(u32 slot) { return clients[slot].character; }
};

// Bea sends every line, so toB is the column of the default receiver. -1 stands for no message
// because 0 is a real amount: (give! 258) does send an item, with amount 0.
TEST_F(ServerNatives, GiveDefaultsAndCaps) {
	struct Row {
		const char *text;
		int toA, toB;   // amount each player receives, -1 for nothing
		u16 id;
	};
	const Row rows[] = {
		{"(give! 258)", -1, 0, 258},          // the amount defaults to 0
		{"(give! 258 5)", -1, 5, 258},
		{"(give! 258 500)", -1, 99, 258},     // a pear stacks to 99
		{"(give! 265 5000)", -1, 999, 265},   // crystal bullets to 999
		{"(give! 600 200)", -1, 99, 600},     // no item type: 99
		{"(give! 258 3 0)", 3, -1, 258},
		{"(give! 258 3 -1)", -1, 3, 258},     // a negative player is no player: the caller
		{"(give! 258 3 #f)", -1, 3, 258},
		{"(give! 258 3 \"0\")", -1, 3, 258},
		{"(give! 258 3.0 0.0)", 3, -1, 258},
		{"(give! 258 3 7)", -1, -1, 258},     // nobody in slot 7
		{"(give!)", -1, -1, 0},
	};
	for (const Row &r : rows) {
		EXPECT_EQ(ask(&b, r.text), "") << r.text;
		for (auto [t, want] : {std::pair{&a, r.toA}, std::pair{&b, r.toB}}) {
			const auto got = take<msgPlayerPickupItem>(t, MSG_PLAYER_PICKUP_ITEM);
			if (want < 0) {
				EXPECT_TRUE(got.empty()) << r.text;
				continue;
			}
			ASSERT_EQ(got.size(), 1u) << r.text;
			EXPECT_EQ(got[0].itm, (netItem{r.id, static_cast<i16>(want)})) << r.text;
		}
	}
}

// Every player native goes to the caller by default, to the named player when one is given, and, called
// from a lexical function of the root that cannot see pid, to nobody.
TEST_F(ServerNatives, EachPlayerNativeDefaultsToTheCaller) {
	struct Row {
		const char *call, *callFor0;
		uint8_t type;
	};
	const Row rows[] = {
		{"(give! 258 1)", "(give! 258 1 0)", MSG_PLAYER_PICKUP_ITEM},
		{"(clear-inv!)", "(clear-inv! 0)", MSG_CHARACTER_SET_INVENTORY},
		{"(set-inv! 1 258)", "(set-inv! 1 258 1 0)", MSG_CHARACTER_SET_INVENTORY},
		{"(clear-eq!)", "(clear-eq! 0)", MSG_CHARACTER_SET_EQUIPMENT},
		{"(set-eq! 1 258)", "(set-eq! 1 258 1 0)", MSG_CHARACTER_SET_EQUIPMENT},
		{"(player-dmg)", "(player-dmg 4 0)", MSG_BEING_DAMAGE},
		{"(tp (vec 10 20 30))", "(tp (vec 10 20 30) 0)", MSG_PLAYER_POS},
	};
	// Counts the messages of one type in both inboxes and removes them, so that each call in the
	// loop below starts from zero. The pair is Al's count, then Bea's.
	auto counts = [&](uint8_t type) {
		const size_t na = std::erase_if(a.inbox, [&](auto &m) { return m.type == type; });
		const size_t nb = std::erase_if(b.inbox, [&](auto &m) { return m.type == type; });
		return std::pair{na, nb};
	};
	for (const Row &r : rows) {
		ask(&b, r.call);
		EXPECT_EQ(counts(r.type), (std::pair<size_t, size_t>{0, 1})) << r.call;
		ask(&b, r.callFor0);
		EXPECT_EQ(counts(r.type), (std::pair<size_t, size_t>{1, 0})) << r.callFor0;
		// Both wrappers are defined in the root, where no pid is bound. The λ looks names up where
		// it was defined and finds none, while the δ looks them up where it is called, in Bea's
		// closure, and finds hers.
		evalText((std::string("(def lex-call (λ () ") + r.call + "))").c_str());
		evalText((std::string("(def dyn-call (δ () ") + r.call + "))").c_str());
		ask(&b, "(lex-call)");
		EXPECT_EQ(counts(r.type), (std::pair<size_t, size_t>{0, 0})) << "lexical " << r.call;
		ask(&b, "(dyn-call)");
		EXPECT_EQ(counts(r.type), (std::pair<size_t, size_t>{0, 1})) << "dynamic " << r.call;
	}
	evalText("(def lex-pos (λ () (player-pos))) (def dyn-pos (δ () (player-pos)))");
	EXPECT_EQ(ask(&b, "(player-pos)"), ask(&b, "(dyn-pos)"));
	EXPECT_EQ(ask(&b, "(lex-pos)"), "");
	EXPECT_EQ(evalWrite("(player-pos)"), "");
	// The comparison of (player-pos) with (dyn-pos) would also hold for two empty answers.
	// Checking against the server's own position rules that out.
	const vec p = chr(1)->pos;
	EXPECT_EQ(ask(&b, "(player-pos)"), writeStr(lValVec(p.x, p.y, p.z)));
}

TEST_F(ServerNatives, SettingSlotsChangesTheServersCopyAndSendsAllSlots) {
	EXPECT_EQ(ask(&b, "(set-inv! 7 i-pear 42)"), "");
	EXPECT_EQ(ask(&b, "(set-inv! 8 i-pear 500)"), "");
	EXPECT_EQ(ask(&b, "(set-inv! 9 i-pear)"), "");
	EXPECT_EQ(chr(1)->inventory[7].ID, 258);
	EXPECT_EQ(chr(1)->inventory[7].amount, 42);
	EXPECT_EQ(chr(1)->inventory[8].amount, 99);
	EXPECT_EQ(chr(1)->inventory[9].amount, 1);
	// Each call sends the whole list, so the third message also holds what the first call put in
	// slot 7. The amounts show the three cases: 42 is kept, 500 is cut to the pear's stack of 99,
	// and a missing amount is 1.
	auto inv = take<msgCharacterSetInventory>(&b, MSG_CHARACTER_SET_INVENTORY);
	ASSERT_EQ(inv.size(), 3u);
	EXPECT_EQ(inv[2].count, 40u);
	EXPECT_EQ(inv[2].inventory[7], (netItem{258, 42}));
	EXPECT_EQ(inv[2].inventory[9], (netItem{258, 1}));

	// Slots outside the list change and send nothing.
	for (const char *text : {"(set-inv! 40 258)", "(set-inv! -1 258)", "(set-eq! 3 258)", "(set-inv!)"}) ask(&b, text);
	EXPECT_TRUE(take<msgCharacterSetInventory>(&b, MSG_CHARACTER_SET_INVENTORY).empty());
	EXPECT_TRUE(take<msgCharacterSetEquipment>(&b, MSG_CHARACTER_SET_EQUIPMENT).empty());

	ask(&b, "(set-eq! 2 i-jetpack)");
	auto eq = take<msgCharacterSetEquipment>(&b, MSG_CHARACTER_SET_EQUIPMENT);
	ASSERT_EQ(eq.size(), 1u);
	EXPECT_EQ(eq[0].count, 3u);
	EXPECT_EQ(eq[0].equipment[2].amount, 1);
	// Compared with the message rather than with a number, which shows that the server's copy and
	// what the client was sent agree.
	EXPECT_EQ(chr(1)->equipment[2].ID, eq[0].equipment[2].ID);

	// Clearing sends empty slots and leaves the server's copy.
	ask(&b, "(clear-inv!)");
	inv = take<msgCharacterSetInventory>(&b, MSG_CHARACTER_SET_INVENTORY);
	ASSERT_EQ(inv.size(), 1u);
	EXPECT_EQ(inv[0].inventory[7], (netItem{0, 0}));
	EXPECT_EQ(chr(1)->inventory[7].amount, 42);
}

// A non-integer where a player could stand is no player: nil once read as 0 sent it to slot 0.
TEST_F(ServerNatives, ANonIntegerPlayerArgumentIsMissing) {
	// Each of these lines must reach Bea exactly once and Al not at all. The two message types are
	// summed because the rows mix inventory and equipment calls. Note that 0.0 counts as missing
	// here, whereas give! takes it as slot 0.
	for (const char *text : {"(set-eq! 2 258 1 #f)", "(set-eq! 2 258 1 \"0\")", "(set-eq! 2 258 1 (vec 0 0 0))", "(clear-eq! #f)",
	                         "(clear-inv! \"0\")", "(clear-eq! 0.0)", "(set-inv! 2 258 1 #f)"}) {
		ask(&b, text);
		EXPECT_TRUE(take<msgCharacterSetEquipment>(&a, MSG_CHARACTER_SET_EQUIPMENT).empty()) << text;
		EXPECT_TRUE(take<msgCharacterSetInventory>(&a, MSG_CHARACTER_SET_INVENTORY).empty()) << text;
		EXPECT_EQ(take<msgCharacterSetEquipment>(&b, MSG_CHARACTER_SET_EQUIPMENT).size() +
		              take<msgCharacterSetInventory>(&b, MSG_CHARACTER_SET_INVENTORY).size(),
		          1u)
		    << text;
	}
	// A non-integer id ends the arguments too: the slot gets the default id, not item 0.
	ask(&b, "(set-eq! 1 #f 5)");
	EXPECT_EQ(chr(1)->equipment[1].ID, 0xFFFF);
	// The 5 that follows the bad id is not read either, so the amount is the default 1.
	EXPECT_EQ(chr(1)->equipment[1].amount, 1);
}

TEST_F(ServerNatives, DamageAndTeleport) {
	ask(&b, "(player-dmg)");
	ask(&b, "(player-dmg 10 0)");
	auto dmg = take<msgBeingDamage>(&b, MSG_BEING_DAMAGE);
	// A single message at Bea shows both that the default call reached her and that the call
	// naming player 0 did not.
	ASSERT_EQ(dmg.size(), 1u);
	EXPECT_EQ(dmg[0], (msgBeingDamage{4, CAUSE_COMMAND, 16, beingNew(BEING_CHARACTER, 1), 0xFFFFFFFFu, {0.f, 0.f, 0.f}}));
	dmg = take<msgBeingDamage>(&a, MSG_BEING_DAMAGE);
	ASSERT_EQ(dmg.size(), 1u);
	EXPECT_EQ(dmg[0].damage, 10);
	EXPECT_EQ(dmg[0].target, beingNew(BEING_CHARACTER, 0));

	// Set to values other than zero so that the message can show the difference: a teleport keeps
	// the rotation and sends a velocity of zero.
	chr(1)->rot = vec{90.f, 10.f, 0.f};
	chr(1)->vel = vec{1.f, 1.f, 1.f};
	for (const char *text : {"(tp (vec -1 10 10))", "(tp (vec 10 32768 10))", "(tp (vec 65536 10 10))", "(tp 5)",
	                         "(tp (vec 100 200 300))"})
		ask(&b, text);
	const auto pos = take<msgPlayerPos>(&b, MSG_PLAYER_POS);
	// Only the last of the five lines may send. The others are a negative x, a y of 32768, an x of
	// 65536 and an argument that is not a vector; the first two out-of-range limits are the first
	// values past the world's edge.
	ASSERT_EQ(pos.size(), 1u);
	EXPECT_EQ(pos[0], (msgPlayerPos{{100.f, 200.f, 300.f}, {90.f, 10.f, 0.f}, {0.f, 0.f, 0.f}}));
}

TEST_F(ServerNatives, TimeOfDay) {
	struct Row {
		const char *text, *shown;
		u32 tod;
	};
	// The rows run in order on one clock: the row without a colon expects the 7:15 that the row
	// before it left behind.
	const Row rows[] = {
		{"(time \"8:00\")", " 8:00", 8 * 43690},
		{"(time \"24:00\")", "24:00", 1048560},
		{"(time \"12: 30\")", "12:30", 12 * 43690 + 30 * 728},
		{"(time \"at 7:75\")", " 7:15", 7 * 43690 + 15 * 728},   // minutes wrap at 60
		{"(time \"1234\")", " 7:15", 7 * 43690 + 15 * 728},      // no colon: unchanged
		{"(morning)", " 8:00", 8 * 43690},
		{"(noon)", "12:00", 12 * 43690},
		{"(evening)", "21:30", 21 * 43690 + 30 * 728},
		{"(night)", "24:00", 1048560},
	};
	// The low 20 bits hold the time of day and the bits above them the day count, here 3. An hour
	// is 43690 units and a minute 728, so 24:00 is 24 * 43690 = 1048560, just below 2^20 =
	// 1048576, and does not carry into the day.
	gameTime = (3u << 20) | 5;
	for (const Row &r : rows) {
		EXPECT_EQ(ask(&b, r.text), r.shown) << r.text;
		EXPECT_EQ(gameTime, (3u << 20) | r.tod) << r.text;   // the day count stays
		for (testClient *t : {&a, &b}) {
			const auto sent = take<msgSetTime>(t, MSG_SET_TIME);
			ASSERT_EQ(sent.size(), 1u) << r.text;
			EXPECT_EQ(sent[0].gameTime, gameTime);
		}
	}
	// A number replaces the whole of gameTime, day count included, unlike the text form above. 5
	// units are less than one minute, so it shows as 0:00.
	EXPECT_EQ(ask(&b, "(time 5)"), " 0:00");
	EXPECT_EQ(gameTime, 5u);
	EXPECT_EQ(ask(&b, "(time)"), " 0:00");
	EXPECT_EQ(take<msgSetTime>(&a, MSG_SET_TIME).size(), 1u);   // only the call with an argument sent one
}

TEST_F(ServerNatives, TryDoesNotLoadWhatGetGenerates) {
	const std::string far = vecText(1000, 300, 1000);
	// A chungus is 256 blocks along an edge, so this place lies in chungus (3, 1, 3). It has to be
	// absent at first, or the check after tryb would prove nothing.
	ASSERT_EQ(world.chungi[1000 >> 8][300 >> 8][1000 >> 8], nullptr);
	EXPECT_EQ(ask(&b, "(tryb " + far + ")"), "0");
	EXPECT_EQ(world.chungi[1000 >> 8][300 >> 8][1000 >> 8], nullptr);
	ask(&b, "(getb! " + far + ")");
	chungus *c = world.chungi[1000 >> 8][300 >> 8][1000 >> 8];
	ASSERT_NE(c, nullptr);

	const std::string sky = vecText(SKY_X, SKY_Y, SKY_Z);
	EXPECT_EQ(ask(&b, "(setb! " + sky + " 7)"), "7");
	c->freeTimer = 0;
	freeTime     = 4242;
	EXPECT_EQ(ask(&b, "(tryb " + sky + ")"), "7");
	// Reading a loaded chungus with tryb still has an effect: it sets freeTimer to the current
	// freeTime, here the 4242 set just before.
	EXPECT_EQ(world.chungi[SKY_X >> 8][SKY_Y >> 8][SKY_Z >> 8]->freeTimer, 4242u);
	EXPECT_EQ(ask(&b, "(getb! " + sky + ")"), "7");
	EXPECT_EQ(ask(&b, "(tryb " + vecText(SKY_X, SKY_Y + 16, SKY_Z) + ")"), "0");   // no chunk there
	for (const char *text : {"(getb! (vec -1 0 0))", "(getb! (vec 0 32768 0))", "(getb!)", "(tryb (vec -1 0 0))", "(tryb 5)"})
		EXPECT_EQ(ask(&b, text), "0") << text;
	// A missing block counts as 0, so this line clears the 7 written above.
	EXPECT_EQ(ask(&b, "(setb! " + sky + ")"), "0");
	EXPECT_EQ(worldGetB(SKY_X, SKY_Y, SKY_Z), 0);
}

TEST_F(ServerNatives, BoxesAndSpheres) {
	const std::string p = vecText(SKY_X, SKY_Y, SKY_Z);
	EXPECT_EQ(ask(&b, "(sphere " + p + " 2 5)"), "5");
	// The sphere takes blocks whose distance from the centre is less than the radius. For radius 2
	// the corner (1, 1, 1) is in, as 3 < 4, but (2, 0, 0) is out, as 4 is not less than 4. That
	// leaves the 3 * 3 * 3 cube of 27.
	EXPECT_EQ(countBlocks(SKY_X - 2, SKY_Y - 2, SKY_Z - 2, 5, 5, 5, 5), 27);
	EXPECT_EQ(countBlocks(SKY_X - 1, SKY_Y - 1, SKY_Z - 1, 3, 3, 3, 5), 27);
	EXPECT_EQ(ask(&b, "(sphere " + p + " -3 6)"), "6");
	// A negative radius still answers with the block but places none.
	EXPECT_EQ(countBlocks(SKY_X - 2, SKY_Y - 2, SKY_Z - 2, 5, 5, 5, 6), 0);

	const std::string c = vecText(SKY_X - 2, SKY_Y - 2, SKY_Z - 2);
	EXPECT_EQ(ask(&b, "(box " + c + " (vec 5 5 5) 3)"), "");
	EXPECT_EQ(countBlocks(SKY_X - 3, SKY_Y - 3, SKY_Z - 3, 7, 7, 7, 3), 125);
	for (const char *size : {"(vec 0 5 5)", "(vec 5 -1 5)", "5"}) ask(&b, "(box " + c + " " + size + " 4)");
	ask(&b, "(box (vec -1 0 0) (vec 5 5 5) 4)");
	EXPECT_EQ(countBlocks(SKY_X - 3, SKY_Y - 3, SKY_Z - 3, 7, 7, 7, 4), 0);

	EXPECT_EQ(ask(&b, "(msphere " + p + " 2)"), "#t");
	EXPECT_EQ(countBlocks(SKY_X - 2, SKY_Y - 2, SKY_Z - 2, 5, 5, 5, 3), 125 - 27);
	EXPECT_EQ(countBlocks(SKY_X - 1, SKY_Y - 1, SKY_Z - 1, 3, 3, 3, 0), 27);
	// Drops of one kind close together may join: the items count, not the drops.
	auto drops = [] {
		int n = 0;
		// The list may have holes: a record with a zero ent holds no drop and adds nothing.
		for (u32 i = 0; i < itemDropCount; i++) n += itemDropList[i].ent ? itemDropList[i].itm.amount : 0;
		return n;
	};
	EXPECT_EQ(drops(), 27);   // every mined block yields its drop
	EXPECT_EQ(ask(&b, "(mbox " + c + " (vec 5 5 2))"), "#t");
	// The box covers the layers SKY_Z - 2 and SKY_Z - 1, 5 * 5 * 2 = 50 blocks. Only the second
	// layer meets the hollow left by the sphere, in 3 * 3 = 9 blocks, so 41 new drops join the 27.
	EXPECT_EQ(drops(), 27 + 50 - 9);   // 9 of the 50 were mined by the sphere
	EXPECT_EQ(countBlocks(SKY_X - 2, SKY_Y - 2, SKY_Z - 2, 5, 5, 2, 0), 50);
	// The three layers left have 75 blocks, less the 18 the sphere took from them, which is 57.
	// The 9 is added back because the sphere and the box both counted those blocks.
	EXPECT_EQ(countBlocks(SKY_X - 2, SKY_Y - 2, SKY_Z, 5, 5, 3, 3), 125 - 27 - 50 + 9);
}

// One console line edits at most 256 blocks along each axis, a sphere of radius 128, 64 new animals.
TEST_F(ServerNatives, EditingSizesAreClamped) {
	const std::string row = vecText(SKY_X, SKY_Y, SKY_Z);
	ask(&b, "(box " + row + " (vec 1000 1 1) 3)");
	EXPECT_EQ(countBlocks(SKY_X, SKY_Y, SKY_Z, 300, 1, 1, 3), 256);
	// Fills the rest of the 300-block row, since the first box stopped at 256. The mbox is cut the
	// same way, so exactly these 44 blocks must remain.
	ask(&b, "(box " + vecText(SKY_X + 256, SKY_Y, SKY_Z) + " (vec 44 1 1) 3)");
	ask(&b, "(mbox " + row + " (vec 1000 1 1))");
	EXPECT_EQ(countBlocks(SKY_X, SKY_Y, SKY_Z, 300, 1, 1, 3), 44);

	// Roots, which yield nothing when mined: millions of drops would only fill the pools.
	ask(&b, "(sphere " + row + " 1000 7)");
	EXPECT_EQ(worldGetB(SKY_X + 127, SKY_Y, SKY_Z), 7);
	EXPECT_EQ(worldGetB(SKY_X + 128, SKY_Y, SKY_Z), 0);
	// Placed between the clamped radius of 128 and the 1000 asked for, so it survives only if
	// msphere is clamped as well.
	bigchungusSetB(SKY_X + 200, SKY_Y, SKY_Z, 7);
	ask(&b, "(msphere " + row + " 1000)");
	EXPECT_EQ(worldGetB(SKY_X, SKY_Y - 127, SKY_Z), 0);
	EXPECT_EQ(worldGetB(SKY_X + 200, SKY_Y, SKY_Z), 7);

	animalListReset();
	ask(&b, "(animal-new " + row + " 1000 2)");
	EXPECT_EQ(animalUsedCount, 64u);
}

TEST_F(ServerNatives, AnimalsNewSetAndShed) {
	animalListReset();
	const std::string p = vecText(SKY_X, SKY_Y + 2, SKY_Z);
	ask(&b, "(animal-new " + p + " 3 2)");
	ASSERT_EQ(animalCount, 3u);
	for (u32 i = 0; i < 3; i++) EXPECT_EQ(animalList[i].type, ANIMAL_GUARDIAN);
	// Without a count and a type, one bunny is made. It lands at index 3, after the three
	// guardians.
	ask(&b, "(animal-new " + p + ")");
	EXPECT_EQ(animalList[3].type, ANIMAL_BUNNY);
	// Types the record's byte cannot keep, and places left of the world, make nothing.
	for (const char *args : {" 1 256", " 1 -1", " 1 0"}) ask(&b, "(animal-new " + p + args + ")");
	ask(&b, "(animal-new (vec -1 5 5))");
	ask(&b, "(animal-new 5)");
	EXPECT_EQ(animalCount, 4u);
	EXPECT_EQ(animalUsedCount, 4u);
	EXPECT_EQ(ask(&b, "(animal-count)"), "4");

	ask(&b, "(animal-set 1 10 20 -1 3 5)");
	// A reference into the list, so the checks below see what each later animal-set wrote.
	const animal &x = animalList[1];
	EXPECT_EQ(std::tuple(x.hunger, x.sleepy, x.pregnancy, x.state, x.health), std::tuple(i8(10), i8(20), i8(-1), u8(3), i8(5)));
	// Values that do not fit are handled field by field: -5 and "x" leave hunger and sleepy at 10
	// and 20, pregnancy stays -1, state 300 is cut to 255 and health 200 to 127.
	ask(&b, "(animal-set 1 -5 \"x\" -2 300 200)");
	EXPECT_EQ(std::tuple(x.hunger, x.sleepy, x.pregnancy, x.state, x.health), std::tuple(i8(10), i8(20), i8(-1), u8(255), i8(127)));
	// A value that is not a number skips only its own field and the 30 after it is still read,
	// whereas set-eq! stops reading at the first such argument.
	ask(&b, "(animal-set 1 #f 30)");
	EXPECT_EQ(x.sleepy, 30);
	for (const char *text : {"(animal-set 9 1)", "(animal-set -1 1)", "(animal-set)"}) EXPECT_EQ(ask(&b, text), "") << text;

	// Of four animals the first two go. The rest keep their indices, so the guardian is still
	// found at 2 and code walking the list must expect empty records before it.
	EXPECT_EQ(ask(&b, "(load-shed!)"), "");
	EXPECT_EQ(animalList[0].type, 0);
	EXPECT_EQ(animalList[1].type, 0);
	EXPECT_EQ(animalList[2].type, ANIMAL_GUARDIAN);
	EXPECT_EQ(animalUsedCount, 2u);
}

TEST_F(ServerNatives, CountersAndInfo) {
	for (int i = 0; i < 3; i++) rainNew(vec{100.f, 100.f, 100.f});
	// The values are taken while the table is built, before the first question is sent, so nothing
	// the questions cause may change a counter. The rain drops above keep rain-count from being
	// compared at zero.
	const struct {
		const char *text;
		u32 value;
	} counters[] = {
		{"(animal-count)", animalCount},     {"(fire-count)", fireCount},     {"(item-drop-count)", itemDropCount},
		{"(entity-count)", entityCount},     {"(chungus-count)", chungusCount - chungusFreeCount},
		{"(mining-count)", blockMiningCount}, {"(rain-count)", rainCount},
	};
	for (const auto &r : counters) EXPECT_EQ(ask(&b, r.text), std::to_string(r.value)) << r.text;

	const std::string sky = vecText(SKY_X, SKY_Y, SKY_Z);
	// Writing a block makes sure the chunk exists; chunk-info answers with nothing for one that
	// does not.
	ask(&b, "(setb! " + sky + " 2)");
	char want[160];
	// chunk-info shows block coordinates rounded down to the chunk's 16-block corner, for x 32808
	// to 32800, while chungus-info below shows the chungus index, 32808 >> 8 = 128.
	snprintf(want, sizeof want, "[%u:%u:%u] clientsUpdated: 0", SKY_X & ~15, SKY_Y & ~15, SKY_Z & ~15);
	EXPECT_EQ(ask(&b, "(chunk-info " + sky + ")"), want);
	const chungus *c = world.chungi[SKY_X >> 8][SKY_Y >> 8][SKY_Z >> 8];
	snprintf(want, sizeof want, "[%u:%u:%u] clientsUpdated: 0 | clientsSubscribed: %llx | freeTimer: %llu", SKY_X >> 8,
	         SKY_Y >> 8, SKY_Z >> 8, (unsigned long long)c->clientsSubscribed, (unsigned long long)c->freeTimer);
	EXPECT_EQ(ask(&b, "(chungus-info " + sky + ")"), want);
	for (const std::string &text : {"(chunk-info " + vecText(SKY_X, SKY_Y + 16, SKY_Z) + ")", std::string("(chunk-info (vec -1 0 0))"),
	                                "(chungus-info " + vecText(5000, 300, 5000) + ")", std::string("(chungus-info (vec -1 0 0))"),
	                                std::string("(chunk-info)")})
		EXPECT_EQ(ask(&b, text), "") << text;
}

TEST_F(ServerNatives, MessagesConsoleAndQuit) {
	EXPECT_EQ(ask(&b, "(send-message \"hi all\")"), "hi all");
	EXPECT_EQ(chats(&a), std::vector<std::string>{"hi all"});
	EXPECT_EQ(chats(&b), std::vector<std::string>{"hi all"});
	EXPECT_EQ(ask(&b, "(send-message 5)"), "");
	// The text goes through cat as a 300-character string; the chat line that arrives keeps the
	// first 253.
	ask(&b, "(send-message (cat \"" + std::string(300, 'x') + "\"))");
	const auto cut = chats(&a);
	ASSERT_EQ(cut.size(), 1u);
	EXPECT_EQ(cut[0], std::string(253, 'x'));
	EXPECT_EQ(ask(&b, "(print 1 \"+\" 2)"), "1+2");
	EXPECT_EQ(chats(&a), std::vector<std::string>{"1+2"});

	// A player's text cannot drive the operator's terminal.
	lDefineVal(clRoot, "rogue", lValString("a\x1b[2Jb\nc"));
	testing::internal::CaptureStdout();
	EXPECT_EQ(ask(&b, "(console-print rogue)"), "a\x1b[2Jb\nc");
	ask(&b, "(log \"x\" 1)");
	ask(&b, "(console-print 5)");
	// The escape byte and the newline come out as visible text, while the reply to the player
	// keeps the raw bytes. log joins its arguments to x1, and console-print of a number prints
	// nothing.
	EXPECT_EQ(testing::internal::GetCapturedStdout(), "a\\x1B[2Jb\\x0Ac\nx1\n");

	EXPECT_EQ(quit, 0);
	EXPECT_EQ(ask(&b, "(quit!)"), "");
	EXPECT_EQ(quit, 1);
}

// The script's functions that call names nothing binds evaluate those calls to themselves.
TEST_F(ServerNatives, ScriptShortcuts) {
	chr(1)->pos = vec{1.5f, 2.5f, 3.5f};
	EXPECT_EQ(ask(&b, "(player-x)"), "1.5");
	EXPECT_EQ(ask(&b, "(player-z)"), "3.5");
	EXPECT_EQ(ask(&b, "(vy+ (vec 1 2 3) 4)"), "(vec 1.0 6.0 3.0)");
	EXPECT_EQ(ask(&b, "(vx+ (vec 1 2 3) 4)"), "(vec 5.0 2.0 3.0)");
	const u8 thresh = cloudGDensityMin;
	ask(&b, "(rain)");
	ask(&b, "(heal 5)");
	EXPECT_EQ(cloudGDensityMin, thresh);
	EXPECT_TRUE(take<msgBeingDamage>(&b, MSG_BEING_DAMAGE).empty());
	EXPECT_EQ(ask(&b, "(describe \"countdown\")"), "(countdown i) - Counts down on the console");
}

TEST_F(ServerNatives, DebugStuffEquipsTheCaller) {
	ask(&b, "(debug-stuff!)");
	EXPECT_TRUE(take<msgCharacterSetInventory>(&a, MSG_CHARACTER_SET_INVENTORY).empty());
	const auto inv = take<msgCharacterSetInventory>(&b, MSG_CHARACTER_SET_INVENTORY);
	const auto eq  = take<msgCharacterSetEquipment>(&b, MSG_CHARACTER_SET_EQUIPMENT);
	ASSERT_EQ(inv.size(), 18u);   // the clear and 17 slots
	ASSERT_EQ(eq.size(), 4u);
	// The ids are asked from the script by name, so the test does not depend on their numbers. The
	// last message is enough, as each one carries all the slots.
	EXPECT_EQ(eq[3].equipment[0].ID, std::stoi(ask(&b, "i-glider")));
	EXPECT_EQ(eq[3].equipment[2].ID, std::stoi(ask(&b, "i-jetpack")));
	const msgCharacterSetInventory &last = inv.back();
	EXPECT_EQ(last.inventory[7], (netItem{258, 42}));
	EXPECT_EQ(last.inventory[10], (netItem{265, 999}));
	EXPECT_EQ(last.inventory[15].amount, 999);
	EXPECT_EQ(last.inventory[16].amount, 1);
	EXPECT_EQ(last.inventory[17], (netItem{0, 0}));
}

TEST_F(ServerNatives, HelpPagesDescribeTenSymbols) {
	EXPECT_EQ(ask(&b, "(help 0)"), "#t");
	// Bea asks but Al's chat is read, which shows that help pages go to everyone. The page has ten
	// symbol lines and one page line.
	const auto page = chats(&a);
	ASSERT_EQ(page.size(), 11u);
	// "(args) - doc" for each symbol, then the page line with the page count.
	for (size_t i = 0; i < 10; i++) {
		const std::string &l = page[i];
		const size_t close   = l.find(") - ");
		EXPECT_TRUE(!l.empty() && l[0] == '(' && close != std::string::npos) << l;
	}
	const std::string head = "Help page 0 of ";
	ASSERT_EQ(page[10].compare(0, head.size(), head), 0) << page[10];
	// Kept as text so that page 1 can be checked for the same total.
	const std::string pages = page[10].substr(head.size());
	ASSERT_FALSE(pages.empty());
	ASSERT_EQ(pages.find_first_not_of("0123456789"), std::string::npos) << page[10];
	EXPECT_GT(std::stoi(pages), 20);
	ask(&b, "(help 1)");
	const auto next = chats(&a);
	ASSERT_EQ(next.size(), 11u);
	EXPECT_NE(next[0], page[0]);
	EXPECT_EQ(next[10], "Help page 1 of " + pages);
}

// The countdown says its numbers on the coroutine passes, each a second or more after the one before.
TEST_F(ServerNatives, CountdownOnTheCoroutinePasses) {
	EXPECT_EQ(ask(&b, "(countdown 3)"), "#t");
	std::vector<std::pair<u64, std::string>> said;
	// Collected before the first pass, so that a number said by the call itself is recorded with
	// its own time.
	for (const std::string &s : chats(&a)) said.push_back({tickMs, s});
	// 16 passes of 500 ms cover 8 seconds. The three waits take 4.5 of them, and the remaining
	// passes would reveal a fifth message.
	for (int pass = 0; pass < 16; pass++) {
		tickMs += 500;
		lispEvents();
		pump({&a, &b}, 3);
		for (const std::string &s : chats(&a)) said.push_back({tickMs, s});
	}
	ASSERT_EQ(said.size(), 4u);
	const std::string want[] = {"3", "2", "1", "GO!"};
	for (size_t i = 0; i < 4; i++) {
		EXPECT_NE(said[i].second.find(want[i]), std::string::npos) << said[i].second;
		if (i > 0) {
			// The clock moves in steps of 500, so more than 1000 and at most 1500 means exactly
			// 1500: the pass at 1000 ms is not yet late enough, and the next one is.
			EXPECT_GT(said[i].first - said[i - 1].first, 1000u);
			EXPECT_LE(said[i].first - said[i - 1].first, 1500u);
		}
	}
	// The loop above only searches for the text, as colour codes surround it. Here the first and
	// last lines are compared whole, colours included.
	EXPECT_EQ(said[0].second, ask(&b, "(ansi-red 3)"));
	EXPECT_EQ(said[3].second, ask(&b, "(cat (ansi-green \"GO!\") (ansi-yellow \"!\") (ansi-red \"!\"))"));
	EXPECT_EQ(serverCoroutinesOf(clients[1].cl), 0u);
}

} // namespace
