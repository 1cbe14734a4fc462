// The real server's console natives as a player meets them: a remote give! puts the items into the
// sender's inventory.
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

namespace {

constexpr int MSG_MS = 20000;

TEST(ServerNativesProgram, ARemoteGiveReachesTheSendersInventory) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=91"})) << s.err;
	testClient c;
	msgPlayerPos pos;
	ASSERT_TRUE(testClientConnect(&c, (uint16_t)port, "Pia")) << c.error;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_PLAYER_POS, &pos, MSG_MS)) << c.error;

	msgLispSExpr m{};
	m.id = 7;
	snprintf(m.text, sizeof m.text, "(give! 258 3)");
	ASSERT_TRUE(testClientSend(&c, m));
	msgPlayerPickupItem got;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_PLAYER_PICKUP_ITEM, &got, MSG_MS)) << c.error;
	EXPECT_EQ(got.itm, (netItem{258, 3}));
	msgLispSExpr reply;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_LISP_SEXPR, &reply, MSG_MS));
	EXPECT_EQ(reply.id, 7);
	EXPECT_STREQ(reply.text, "");

	// The server script is there as well: its time of day reads back as it was set.
	snprintf(m.text, sizeof m.text, "(night) (time)");
	ASSERT_TRUE(testClientSend(&c, m));
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_LISP_SEXPR, &reply, MSG_MS));
	EXPECT_STREQ(reply.text, "24:00");
	EXPECT_EQ(serverProcStop(&s), 0) << s.err;
}

} // namespace
