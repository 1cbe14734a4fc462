// The client natives that send: fires only at cells inside the world, grenades from the player's view,
// chat lines with their history, and remote evaluation returning the name of the request at once.
#include "tests/client/app/fakeserver.h"

#include "client/app/clientnatives.h"
#include "client/app/sender.h"
#include "client/game/player.h"
#include "client/ui/chat.h"
#include "client/ui/console.h"
#include "common/game/character.h"
#include "common/game/gamenatives.h"
#include "common/script/root.h"

#include <string>
#include <vector>

namespace {

// Evaluates Lisp text through the client natives and checks what it returns and what it leaves in
// the send buffer. SetUp starts the interpreter and installs the game natives before it makes the
// root that the client natives are added to. Connecting queues a greeting, so the buffer is
// emptied afterwards and each test counts only its own messages. Chat and console state is reset
// on both sides of a test.
struct ClientNativesSend : ClientNet {
	void SetUp() override {
		ClientNet::SetUp();
		lInit();
		gameNativesInstall(GAME_CLIENT);
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
		lispAddClientNFuncs(clRoot);
		chatReset();
		lispPanelReset();
		connectClient();
		sendBufSent = sendBufLen = 0;   // the greeting is out of the way
		player->pos = {100.5f, 40.f, 200.5f};
		player->rot = {90.f, 10.f, 0.f};
	}
	void TearDown() override {
		clRoot = nullptr;
		chatReset();
		lispPanelReset();
		ClientNet::TearDown();
	}
	template <class M> static M decode(const fakeMsg &f) {
		const packet p{f.type, static_cast<uint32_t>(f.payload.size()), f.payload.data(), PACKET_TO_SERVER};
		M m{};
		EXPECT_TRUE(msgRead(p, &m)) << int(f.type);
		return m;
	}
};

TEST_F(ClientNativesSend, FiresAreAskedForOnlyInsideTheWorld) {
	// Cells run 0..65535 in x and z and 0..32767 in y, and fractions are dropped, so 10.7 becomes
	// 10. The range has to be judged before the conversion: -0.5 would truncate to the valid cell
	// 0. Strength is 8 when left out, and 100000 is clamped to INT16_MAX. In the rows that send
	// nothing, the numbers are fillers that are not compared.
	const struct {
		const char *text;
		bool sent;
		u16 x, y, z;
		i16 strength;
	} cases[] = {
		{"(fire-new (vec 10.7 20.2 30.9))", true, 10, 20, 30, 8},
		{"(fire-new (vec 0 0 0) 3)", true, 0, 0, 0, 3},
		{"(fire-new (vec 65535.5 32767.5 65535.5) 100000)", true, 65535, 32767, 65535, INT16_MAX},
		{"(fire-new (vec 1 -1 1))", false, 0, 0, 0, 0},
		{"(fire-new (vec 65536 5 5))", false, 0, 0, 0, 0},   // would reach the wire as cell 0
		{"(fire-new (vec 5 32768 5))", false, 0, 0, 0, 0},
		{"(fire-new (vec 5 5 -0.5))", false, 0, 0, 0, 0},
		{"(fire-new)", false, 0, 0, 0, 0},
		{"(fire-new \"here\")", false, 0, 0, 0, 0},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.text);
		// Each case starts with an empty buffer, so a message found afterwards can only be its
		// own.
		sendBufLen = 0;
		lispEval(c.text);
		const std::vector<fakeMsg> msgs = fakeSendBufMessages();
		if (!c.sent) {
			EXPECT_TRUE(msgs.empty());
			continue;
		}
		ASSERT_EQ(msgs.size(), 1u);
		ASSERT_EQ(msgs[0].type, MSG_FIRE_UPDATE);
		const msgFireUpdate m = decode<msgFireUpdate>(msgs[0]);
		EXPECT_EQ(m.x, c.x);
		EXPECT_EQ(m.y, c.y);
		EXPECT_EQ(m.z, c.z);
		EXPECT_EQ(m.strength, c.strength);
	}
}

TEST_F(ClientNativesSend, GrenadesStartAtThePlayerAlongItsView) {
	lispEval("(grenade-new)");
	// The arguments are position, rotation, strength, cluster count and cluster strength; the bare
	// call above shows their defaults.
	lispEval("(grenade-new (vec 1 2 3) (vec 4 5 6) 8.0 3 2.5)");
	const std::vector<fakeMsg> msgs = fakeSendBufMessages();
	ASSERT_EQ(msgs.size(), 2u);
	const msgGrenadeNew a = decode<msgGrenadeNew>(msgs[0]), b = decode<msgGrenadeNew>(msgs[1]);
	EXPECT_EQ(a.pos, netVecOf(player->pos));
	EXPECT_EQ(a.rot, netVecOf(player->rot));
	EXPECT_EQ(a.strength, 4.f);
	EXPECT_EQ(a.clusterCount, 0);
	EXPECT_EQ(a.clusterStrength, 0.f);
	EXPECT_EQ(b.pos, netVecOf({1, 2, 3}));
	EXPECT_EQ(b.rot, netVecOf({4, 5, 6}));
	EXPECT_EQ(b.strength, 8.f);
	EXPECT_EQ(b.clusterCount, 3);
	EXPECT_EQ(b.clusterStrength, 2.5f);
}

TEST_F(ClientNativesSend, ChatLinesGoOutAndJoinTheHistory) {
	// Chat leaves through this hook, so it must be set before the first line is said.
	chatServices.send = msgSendChat;
	EXPECT_EQ(lispEval("(send-message \"hello there\")"), std::string("hello there"));
	// 300 characters exceed both limits: the message keeps 253 of them, the history 255.
	const std::string longLine(300, 'x');
	lispEval(("(say \"" + longLine + "\")").c_str());
	const std::vector<fakeMsg> msgs = fakeSendBufMessages();
	ASSERT_EQ(msgs.size(), 2u);
	EXPECT_EQ(msgs[0].type, MSG_CHAT);
	EXPECT_EQ(decode<msgChat>(msgs[1]).text, longLine.substr(0, 253));
	EXPECT_EQ(chatHistoryCount, 2);
	// The history is newest first, so the later line has pushed the greeting to index 1.
	EXPECT_EQ(std::string(chatHistory[0]), longLine.substr(0, 255));
	EXPECT_STREQ(chatHistory[1], "hello there");
}

TEST_F(ClientNativesSend, RemoteEvaluationAnswersWithTheRequestsName) {
	consoleServices.sendSExpr = msgSendLispSExpr;
	// The expression travels as text, unevaluated, and the immediate result is a name built from
	// the request's id: 1 gives SEv001.
	EXPECT_EQ(lispEval("(s (+ 1 2))"), std::string("SEv001"));
	EXPECT_EQ(lispEval("(s (noon) (say \"hi\"))"), std::string("SEv002"));
	const std::vector<fakeMsg> msgs = fakeSendBufMessages();
	ASSERT_EQ(msgs.size(), 2u);
	const msgLispSExpr a = decode<msgLispSExpr>(msgs[0]), b = decode<msgLispSExpr>(msgs[1]);
	EXPECT_EQ(a.id, 1);
	EXPECT_STREQ(a.text, "(begin (+ 1 2))");
	EXPECT_EQ(b.id, 2);
	// Several expressions share one request and one id, wrapped in a single begin; a lone
	// expression is wrapped too.
	EXPECT_STREQ(b.text, "(begin (noon) (say \"hi\"))");
}

} // namespace
