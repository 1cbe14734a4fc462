// A fresh network server over in-process socket pairs for every test: the world (with a standable spawn
// high in the sky, so that nothing large is generated), the script root, an empty connection table, a
// test clock and recording save hooks. Clients are test clients on the other end of each pair.
#pragma once
#include "common/game/animal.h"
#include "common/game/being.h"
#include "common/game/messages.h"
#include "common/game/packetWire.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "common/script/value.h"
#include "server/app/args.h"
#include "server/app/mainloop.h"
#include "server/app/session.h"
#include "server/sim/character.h"
#include "server/sim/worldstartup.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/sendbuf.h"
#include "server/sim/weathersync.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/worldgen.h"
#include "tests/support/testclient.h"

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace netfix {

inline u64 clockMs = 1000000;
inline u64 testClock() { return clockMs; }

inline std::map<int, int> closeCount;   // fd -> how often the server closed it
inline long sendBudget = -1;            // bytes the sends may still move before they would block; -1 = no limit
inline std::map<int, ssize_t> sendForced;   // fd -> result every send gives instead of sending
inline int lastErrno = 0;

inline ssize_t pipeSend(int fd, const void *data, size_t len) {
	auto f = sendForced.find(fd);
	if (f != sendForced.end()) return f->second;
	if (sendBudget == 0) return SERVER_IO_AGAIN;
	if (sendBudget > 0 && len > static_cast<size_t>(sendBudget)) len = static_cast<size_t>(sendBudget);
	for (;;) {
		const ssize_t n = send(fd, data, len, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (n >= 0) {
			if (sendBudget > 0) sendBudget -= n;
			return n;
		}
		if (errno == EINTR) continue;
		lastErrno = errno;
		return errno == EAGAIN || errno == EWOULDBLOCK ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
	}
}
inline ssize_t pipeRecv(int fd, void *buf, size_t cap) {
	for (;;) {
		const ssize_t n = recv(fd, buf, cap, MSG_DONTWAIT);
		if (n > 0) return n;
		if (n == 0) return SERVER_IO_CLOSED;
		if (errno == EINTR) continue;
		lastErrno = errno;
		return errno == EAGAIN || errno == EWOULDBLOCK ? SERVER_IO_AGAIN : SERVER_IO_ERROR;
	}
}
inline void pipeClose(int fd) {
	closeCount[fd]++;
	close(fd);
}
inline int pipeLastError() { return lastErrno; }

// What the save hooks were asked to do.
inline std::vector<std::string> playerLoads, playerSaves;
inline int worldSaves = 0;
inline bool hookPlayerLoad(character *, const char *name) {
	playerLoads.push_back(name);
	return false;
}
inline bool hookPlayerSave(const character *, const char *name) {
	playerSaves.push_back(name);
	return true;
}
inline u32 hookWorldSave(bool force) {
	worldSaves += force ? 1 : 0;
	return 0;
}

} // namespace netfix

struct NetTest : ::testing::Test {
	std::vector<int> testEnds;

	void SetUp() override {
		worldStartup(0x1234, false);
		// A standable block high above everything generation makes.
		world.spawn[0] = 128 * 256 + 8;
		world.spawn[1] = 120 * 256 + 8;
		world.spawn[2] = 128 * 256 + 8;
		bigchungusSetB(world.spawn[0], world.spawn[1], world.spawn[2], 3);
		lInit();
		clRoot = lispCommonRoot();
		characterServerReset();
		netfix::clockMs = 1000000;
		serverNowMs     = netfix::testClock;
		serverIO        = {netfix::pipeSend, netfix::pipeRecv, netfix::pipeClose, netfix::pipeLastError};
		serverSave      = {netfix::hookPlayerLoad, netfix::hookPlayerSave, netfix::hookWorldSave};
		netfix::closeCount.clear();
		netfix::sendForced.clear();
		netfix::sendBudget = -1;
		netfix::playerLoads.clear();
		netfix::playerSaves.clear();
		netfix::worldSaves = 0;
		optionSingleplayer = 0;
		networkCountersReset();
		sessionInstall();
		sessionReset();
	}
	void TearDown() override {
		for (u32 i = 0; i < CLIENT_MAX; i++) serverCloseSocket(i);
		sessionReset();
	}

	// A connection whose server end is in the table; the test client holds the other end. Returns the slot.
	int attach(testClient *tc, int sndbuf = 0) {
		int sv[2];
		if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
		fcntl(sv[0], F_SETFL, fcntl(sv[0], F_GETFL) | O_NONBLOCK);
		if (sndbuf) {
			setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
			setsockopt(sv[1], SOL_SOCKET, SO_RCVBUF, &sndbuf, sizeof sndbuf);
		}
		*tc    = testClient{};
		tc->fd = sv[1];
		return serverAcceptSocket(sv[0]);
	}
	// Attached, preamble and name line sent, and admitted (the admission sequence left in the inbox).
	int join(testClient *tc, const char *name) {
		const int slot = attach(tc);
		if (slot < 0) return -1;
		char line[64];
		const size_t n = networkNameLine(line, sizeof line, name);
		testClientSendRaw(tc, networkNativePreamble, networkNativePreambleLen);
		testClientSendRaw(tc, line, n);
		for (int i = 0; i < 4 && clients[slot].state != CS_PLAYING; i++) serverHandleEvents();
		return clients[slot].state == CS_PLAYING ? slot : -1;
	}

	// Runs the server and polls the clients until pred holds or about ms pass.
	bool pumpUntil(std::vector<testClient *> tcs, const std::function<bool()> &pred, int ms = 2000) {
		for (int i = 0; i < ms; i++) {
			serverHandleEvents();
			for (testClient *t : tcs) {
				if (!t->closed) testClientPoll(t, 0);
			}
			if (pred()) return true;
			usleep(1000);
		}
		return pred();
	}
	void pump(std::vector<testClient *> tcs, int rounds = 20) {
		pumpUntil(tcs, [] { return false; }, rounds);
	}
	// Runs the server until a message of the type is in the inbox of tc, and takes it out.
	bool waitFor(std::vector<testClient *> tcs, testClient *tc, uint8_t type, testClientMsg *out, int ms = 2000) {
		auto has = [&] {
			for (auto &m : tc->inbox) {
				if (m.type == type) return true;
			}
			return false;
		};
		if (!pumpUntil(tcs, has, ms)) return false;
		for (auto it = tc->inbox.begin(); it != tc->inbox.end(); ++it) {
			if (it->type != type) continue;
			*out = std::move(*it);
			tc->inbox.erase(it);
			return true;
		}
		return false;
	}
	template <class M> bool waitMsg(std::vector<testClient *> tcs, testClient *tc, uint8_t type, M *m, int ms = 2000) {
		testClientMsg msg;
		if (!waitFor(tcs, tc, type, &msg, ms)) return false;
		const packet p{msg.type, static_cast<uint32_t>(msg.payload.size()), msg.payload.data(), PACKET_TO_CLIENT};
		return msgRead(p, m);
	}
	static std::string chatText(const testClientMsg &m) {
		msgChat c;
		const packet p{m.type, static_cast<uint32_t>(m.payload.size()), m.payload.data(), PACKET_TO_CLIENT};
		return msgRead(p, &c) ? std::string(c.text) : std::string("<bad>");
	}
	static std::vector<std::string> chats(testClient *tc) {
		std::vector<std::string> out;
		for (auto it = tc->inbox.begin(); it != tc->inbox.end();) {
			if (it->type == MSG_CHAT) {
				out.push_back(chatText(*it));
				it = tc->inbox.erase(it);
			} else {
				++it;
			}
		}
		return out;
	}
};
