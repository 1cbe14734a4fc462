// The real server's remote console with several players: one player's text leaves the language whole for
// the others and for players who join later, and a player's coroutines stop when the player leaves, while
// one that exhausts its budget is dropped with one message instead of failing every 500 ms.
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

constexpr int MSG_MS = 20000;

bool join(testClient *c, int port, const char *name) {
	msgPlayerPos pos;
	return testClientConnect(c, (uint16_t)port, name) && testClientWaitMsg(c, MSG_PLAYER_POS, &pos, MSG_MS);
}

std::string ask(testClient *c, const char *text) {
	msgLispSExpr m{};
	m.id = 3;
	snprintf(m.text, sizeof m.text, "%s", text);
	msgLispSExpr reply;
	if (!testClientSend(c, m) || !testClientWaitMsg(c, MSG_LISP_SEXPR, &reply, MSG_MS)) return "<no answer>";
	return reply.text;
}

// Waits until the player's own pass counter (below) has reached n: the server has run its coroutines that often.
bool passesReach(testClient *c, int n) {
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MSG_MS);
	while (std::chrono::steady_clock::now() < end) {
		const std::string text = "(>= passes " + std::to_string(n) + ")";
		if (ask(c, text.c_str()) == "#t") return true;
		if (testClientPoll(c, 100) < 0) return false;
	}
	return false;
}

size_t count(const std::string &hay, const char *needle) {
	size_t n = 0;
	for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) n++;
	return n;
}

TEST(ServerConsole, OnePlayersTextNeitherUndefinesTheLanguageNorOutlivesThePlayer) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(serverProcStartServing(&s, dir.path, {"-port=" + std::to_string(port), "-worldSeed=77"})) << s.err;
	testClient a, b;
	ASSERT_TRUE(join(&a, port, "Al")) << a.error;
	ASSERT_TRUE(join(&b, port, "Bea")) << b.error;

	for (const char *text : {"(undefine! +)", "(set! + 0)", "(let () (undefine! +))", "(set-cdr! (cl 1) #nil)"}) ask(&a, text);
	EXPECT_EQ(ask(&b, "(+ 1 2)"), "3");
	{
		testClient c;
		ASSERT_TRUE(join(&c, port, "Cy")) << c.error;
		EXPECT_EQ(ask(&c, "(+ 1 2)"), "3");
	}

	// Bea counts the coroutine runs. Al's grow adds to a list the root shares, again at every run; spin
	// exhausts the budget.
	EXPECT_EQ(ask(&b, "(def passes 0) (def tally (λ () (set! passes (+ passes 1)) (yield #t '(tally)))) (tally)"), "#t");
	EXPECT_EQ(ask(&a, "(def grow (λ () (event-bind \"on-spawn\" 1) (yield #t '(grow)))) (grow)"), "#t");
	EXPECT_EQ(ask(&a, "(def spin (λ (n) (spin (+ n 1)))) (yield #t '(spin 0))"), "#t");
	ASSERT_TRUE(passesReach(&b, 4));
	EXPECT_GE(std::stoi(ask(&b, "(length on-spawn)")), 4);
	serverProcDrain(&s, 200);
	EXPECT_EQ(count(s.err, "evaluation aborted"), 1u) << s.err;

	testClientClose(&a);
	msgChat chat{};
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MSG_MS);
	while (strcmp(chat.text, "Al[0] left") != 0 && std::chrono::steady_clock::now() < end) {
		ASSERT_TRUE(testClientWaitMsg(&b, MSG_CHAT, &chat, MSG_MS));
	}
	ASSERT_STREQ(chat.text, "Al[0] left");
	const std::string grown = ask(&b, "(length on-spawn)");
	const std::string at    = ask(&b, "passes");
	ASSERT_TRUE(passesReach(&b, std::stoi(at) + 3));
	EXPECT_EQ(ask(&b, "(length on-spawn)"), grown);
	serverProcDrain(&s, 200);
	EXPECT_EQ(count(s.err, "evaluation aborted"), 1u) << s.err;
	EXPECT_EQ(serverProcStop(&s), 0) << s.err;
}

} // namespace
