// The remote console over the in-process network server: one connection's text leaves the language alone
// for every other, and the coroutines it queues run in its own closure under its budget, keep their owner
// when they queue again, and go when it leaves or when the budget stops them.
#include "tests/support/net_fixture.h"

#include "server/app/serverlisp.h"
#include "server/sim/tick.h"
#include "tests/common/script/lumil_fixture.h"

namespace {

u64 tickMs = 1000000;
u64 tickClock() { return tickMs; }

struct ServerLisp : NetTest {
	testClient a, b;
	void SetUp() override {
		NetTest::SetUp();
		tickReset();
		updateWorldClock = tickClock;
		ASSERT_EQ(join(&a, "Al"), 0);
		ASSERT_EQ(join(&b, "Bea"), 1);
		pump({&a, &b}, 3);
	}
	void TearDown() override {
		NetTest::TearDown();
		tickReset();
	}
	std::string ask(testClient *t, const char *text) {
		msgLispSExpr m{};
		m.id = 4;
		snprintf(m.text, sizeof m.text, "%s", text);
		EXPECT_TRUE(testClientSend(t, m));
		msgLispSExpr reply;
		std::vector<testClient *> polled{&a, &b};
		if (t != &a && t != &b) polled.push_back(t);
		if (!waitMsg(polled, t, MSG_LISP_SEXPR, &reply, 10000)) return "<no answer>";
		return reply.text;
	}
	// One run of the coroutines, as the simulation does every 500 ms.
	static void coroutinePass() {
		tickMs += 500;
		lispEvents();
	}
	static u32 ownedBy(u32 slot) { return serverCoroutinesOf(clients[slot].cl); }
};

TEST_F(ServerLisp, OneConnectionCannotUndefineTheLanguageForTheOthers) {
	const struct {
		const char *text, *reply;
	} rows[] = {
		{"(undefine! +)", "#f"},
		{"(set! + 0)", ""},
		{"(let () (undefine! +))", "#f"},
		{"(set-cdr! (cl 1) #nil)", "((pid 0))"},
		{"((λ () (set-cdr! (cl 5) #nil)))", "((pid 0))"},
		{"(undefine! list)", "#f"},
		{"(undefine! λ)", "#f"},
		{"(set! if 1)", ""},
		{"(undefine! yield-run)", "#f"},
		{"(+ 1 2)", "3"},
	};
	for (const auto &r : rows) EXPECT_EQ(ask(&a, r.text), r.reply) << r.text;
	// Library functions that evaluate what they are given run in their own frames below the root: the
	// language and the library stay whole there too.
	for (const char *text : {"(yield-try (cons #t '(undefine! +)))", "(yield-try (cons #t '(set! list 0)))",
	                         "(yield #t '(undefine! cons)) (yield-run)"})
		ask(&a, text);
	testClient c;
	ASSERT_EQ(join(&c, "Cy"), 2);
	for (testClient *t : {&b, &c}) {
		EXPECT_EQ(ask(t, "(+ 1 2)"), "3");
		EXPECT_EQ(ask(t, "(if #t (list 1 2) 0)"), "(1 2)");
		EXPECT_EQ(ask(t, "(def f (λ (x) (cons x x))) (f 1)"), "(1 . 1)");
	}
	// The root's data stays the library's to change from a connection: event-bind still binds.
	evalWrite("(def on-test '())");
	ask(&b, "(event-bind \"on-test\" (λ () 1))");
	EXPECT_EQ(evalWrite("(pair? on-test)"), "#t");
	EXPECT_EQ(evalWrite("(lambda? yield-run)"), "#t");
}

TEST_F(ServerLisp, ACoroutineRunsInItsConnectionsClosureAndKeepsItsOwner) {
	// Forms that name the connection's own definitions: in the root they would evaluate to themselves.
	EXPECT_EQ(ask(&b, "(def n 0) (def go #f) (yield (λ () go) '(set! n 7))"), "#t");
	EXPECT_EQ(ask(&b, "(def k 0) (def again (λ () (set! k (+ k 1)) (if (< k 3) (yield #t '(again)) #t)))"
	                  "(yield #t '(again))"),
	          "#t");
	EXPECT_EQ(evalWrite("(cdr yield-queue)"), "");   // none of them waits in the library's queue
	EXPECT_EQ(ownedBy(1), 2u);
	EXPECT_EQ(ownedBy(0), 0u);
	coroutinePass();
	EXPECT_EQ(ask(&b, "(cons n k)"), "(0 . 1)");
	EXPECT_EQ(ownedBy(1), 2u);   // the predicate is not true yet; again queued itself once more
	EXPECT_EQ(ask(&b, "(set! go #t)"), "#t");
	coroutinePass();
	coroutinePass();
	EXPECT_EQ(ask(&b, "(cons n k)"), "(7 . 3)");
	EXPECT_EQ(ownedBy(1), 0u);
	coroutinePass();
	EXPECT_EQ(ask(&b, "k"), "3");
}

TEST_F(ServerLisp, ALibraryCountdownStartedByAPlayerStaysThePlayers) {
	// Queues itself again a step later, as the server script's countdown does.
	evalText("(def ticks '())"
	         "(def count-down (λ (i) (cond ((< i 0) #t)"
	         "                             (#t (set! ticks (cons i ticks)) (yield #t (λ () (count-down (-- i))))))))");
	EXPECT_EQ(ask(&b, "(count-down 5)"), "#t");
	coroutinePass();
	coroutinePass();
	EXPECT_EQ(evalWrite("ticks"), "(3 4 5 )");
	EXPECT_EQ(ownedBy(1), 1u);
	serverCloseClient(1);
	coroutinePass();
	coroutinePass();
	EXPECT_EQ(evalWrite("ticks"), "(3 4 5 )");
	EXPECT_EQ(evalWrite("(cdr yield-queue)"), "");
}

TEST_F(ServerLisp, TheServersOwnEntriesRunInTheRootAsBefore) {
	evalText("(def root-ran 0) (yield #t '(set! root-ran 1))");
	EXPECT_EQ(ownedBy(0) + ownedBy(1), 0u);
	coroutinePass();
	EXPECT_EQ(evalWrite("root-ran"), "1");
	EXPECT_EQ(evalWrite("(cdr yield-queue)"), "");
}

TEST_F(ServerLisp, ACoroutineGoesWithItsConnection) {
	EXPECT_EQ(ask(&a, "(yield (λ () #f) '(x))"), "#t");
	EXPECT_EQ(ask(&b, "(yield (λ () #f) '(y))"), "#t");
	EXPECT_EQ(ownedBy(0), 1u);
	lClosure *bl = clients[1].cl;
	serverCloseClient(1);
	EXPECT_EQ(serverCoroutinesOf(bl), 0u);
	EXPECT_EQ(ownedBy(0), 1u);
	coroutinePass();
	EXPECT_EQ(ownedBy(0), 1u);
}

TEST_F(ServerLisp, AnEntryTheBudgetStopsIsDroppedWithOneMessage) {
	EXPECT_EQ(ask(&b, "(def spin (λ (n) (spin (+ n 1)))) (def tally 0) (yield #t '(spin 0)) (yield #t '(set! tally 1))"),
	          "#t");
	testing::internal::CaptureStderr();
	for (int i = 0; i < 4; i++) coroutinePass();
	const std::string err = testing::internal::GetCapturedStderr();
	size_t stops = 0;
	for (size_t at = err.find("evaluation aborted"); at != std::string::npos; at = err.find("evaluation aborted", at + 1)) stops++;
	EXPECT_EQ(stops, 1u) << err;
	EXPECT_EQ(ownedBy(1), 0u);
	EXPECT_EQ(ask(&b, "tally"), "1");   // the entry after it ran as its own evaluation
	EXPECT_EQ(ask(&b, "(+ 1 2)"), "3");
}

} // namespace
