// Shared test helpers for the Lumil tests: a fresh runtime with its root per test, text evaluated in the
// root, values printed in both forms, and a runner on a small native stack for the depth guard.
#pragma once
#include "common/script/eval.h"
#include "common/script/guard.h"
#include "common/script/printer.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "common/script/value.h"

#include <functional>
#include <initializer_list>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>

inline std::string writeStr(lVal *v) {
	static char buf[1 << 16];
	lSWriteVal(v, buf, buf + sizeof(buf));
	return buf;
}

inline std::string displayStr(lVal *v) {
	static char buf[1 << 16];
	lSDisplayVal(v, buf, buf + sizeof(buf));
	return buf;
}

// Every top-level form of the text evaluated in the root, in order; the last result.
inline lVal *evalText(const char *text) {
	lVal *r = nullptr;
	for (lVal *n = lRead(text); lIsPair(n); n = n->vList.cdr) {
		if (n->vList.car) r = lEval(clRoot, n->vList.car);
	}
	return r;
}

inline std::string evalWrite(const char *text) { return writeStr(evalText(text)); }

// Runs fn on a thread with a small stack, where runaway recursion reaches the guard quickly.
inline void runOnSmallStack(std::function<void()> fn, size_t stackBytes = 512 * 1024) {
	pthread_attr_t attr;
	pthread_attr_init(&attr);
	pthread_attr_setstacksize(&attr, stackBytes);
	pthread_t t;
	auto body = [](void *p) -> void * {
		(*static_cast<std::function<void()> *>(p))();
		return nullptr;
	};
	ASSERT_EQ(pthread_create(&t, &attr, body, &fn), 0);
	pthread_join(t, nullptr);
	pthread_attr_destroy(&attr);
}

struct EvalCase {
	const char *text;
	const char *result;
};

// Each text evaluated in a fresh runtime with its full root; the write form of the last result.
inline void expectEvals(std::initializer_list<EvalCase> cases) {
	for (const EvalCase &ec : cases) {
		SCOPED_TRACE(ec.text);
		lInit();
		clRoot = lispCommonRoot();
		EXPECT_EQ(evalWrite(ec.text), ec.result);
	}
}

struct LumilTest : ::testing::Test {
	void SetUp() override {
		lInit();
		clRoot = lispCommonRoot();
		ASSERT_NE(clRoot, nullptr);
	}
};
