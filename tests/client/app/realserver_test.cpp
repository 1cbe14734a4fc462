// The network client against the real skyvara-server: it joins, requests a chungus and ends up holding every
// block the server generated for it (the same chungus dumped by the server's own world code), chats, and
// leaves cleanly.
#include "client/app/handler.h"
#include "client/app/network.h"
#include "client/app/sender.h"
#include "client/game/character.h"
#include "client/game/itemdrop.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/game/world.h"
#include "common/game/character.h"
#include "common/game/entity.h"
#include "common/game/item.h"
#include "common/platform/clock.h"
#include "tests/support/process.h"
#include "tests/support/serverproc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr unsigned SEED = 0x1234;
// A labyrinth chungus: no grass, so the server's landscape pass cannot change it while the test runs.
constexpr int CX = 128, CY = 16, CZ = 128;

struct dumpChunk {
	int x, y, z;
	std::vector<u8> blocks;   // [x][y][z], x slowest
};

std::vector<dumpChunk> readDump(const std::string &path) {
	std::vector<dumpChunk> chunks;
	const std::vector<u8> d = readBytes(path);
	auto u16at = [&](size_t o) { return unsigned(d[o] | d[o + 1] << 8); };
	if (d.size() < 18 || memcmp(d.data(), "SKCD", 4) != 0) return chunks;
	const unsigned count = u16at(14) | u16at(16) << 16;
	for (size_t o = 18, i = 0; i < count && o + 6 + 4096 <= d.size(); i++, o += 6 + 4096) {
		chunks.push_back({int(u16at(o)), int(u16at(o + 2)), int(u16at(o + 4)),
		                  std::vector<u8>(d.begin() + long(o + 6), d.begin() + long(o + 6 + 4096))});
	}
	return chunks;
}

// Runs the client's exchange until cond holds or timeoutMs pass.
template <class F> bool exchangeUntil(F cond, uint32_t timeoutMs) {
	return waitFor([&] {
		clientTranceive();
		return cond();
	}, timeoutMs, 2);
}

TEST(RealServer, JoinReceiveAChungusChatAndLeave) {
	tempDir dir;
	const std::string dump = dir.path + "/chungus.skcd";
	const std::string cmd  = std::string(SKYVARA_CHUNKDUMP_PATH) + " " + std::to_string(SEED) + " " +
	                        std::to_string(CX) + " " + std::to_string(CY) + " " + std::to_string(CZ) + " " + dump;
	ASSERT_EQ(system(cmd.c_str()), 0);
	const std::vector<dumpChunk> expected = readDump(dump);
	ASSERT_GT(expected.size(), 100u);

	serverProc srv;
	const int port = serverProcFreePort();
	ASSERT_EQ(mkdir((dir.path + "/data").c_str(), 0755), 0);   // SKYVARA_DIR is entered, never made
	ASSERT_TRUE(serverProcStartServing(&srv, dir.path + "/data",
	                                   {"-port=" + std::to_string(port), "-worldSeed=" + std::to_string(SEED),
	                                    "-savegame=realclient"}))
	    << srv.err;

	clientNetworkReset();
	worldInit();
	clientServerPort = u16(port);
	snprintf(serverName, sizeof serverName, "127.0.0.1");
	snprintf(playerName, sizeof playerName, "ci");
	clientInit();
	ASSERT_NE(serverSocket, -1) << clientLastError;
	ASSERT_TRUE(exchangeUntil([] { return connectionState == 2; }, 20000)) << "never joined";

	// The renderer makes the empty chungus and asks for it; the server answers with its chunks.
	chungus *c = chungusNew(CX, CY, CZ);
	ASSERT_NE(c, nullptr);
	world[CX][CY][CZ] = c;
	c->requestTime    = platformMonoMs();
	ASSERT_TRUE(msgSendRequestChungus(CX, CY, CZ));
	ASSERT_TRUE(exchangeUntil([c] { return c->requestTime == 0; }, 30000)) << "the chungus never arrived";

	size_t wrong = 0, chunksSeen = 0;
	for (const dumpChunk &ch : expected) {
		if (worldGetChunk(ch.x, ch.y, ch.z)) chunksSeen++;
		for (int x = 0; x < 16; x++)
			for (int y = 0; y < 16; y++)
				for (int z = 0; z < 16; z++)
					if (worldGetB(ch.x + x, ch.y + y, ch.z + z) != ch.blocks[size_t(x * 256 + y * 16 + z)]) wrong++;
	}
	EXPECT_EQ(chunksSeen, expected.size());
	EXPECT_EQ(wrong, 0u);

	ASSERT_TRUE(msgSendChat("hello from the client"));
	ASSERT_TRUE(exchangeUntil([] { return strstr(chatLog[CHAT_LINES - 1], "hello from the client") != nullptr; },
	                          10000));
	EXPECT_NE(strstr(chatLog[CHAT_LINES - 1], "ci"), nullptr) << chatLog[CHAT_LINES - 1];

	clientGoodbye();
	EXPECT_TRUE(serverProcWaitOut(&srv, "ci[0] left", 10000)) << srv.out;
	clientFree();
	EXPECT_EQ(serverProcStop(&srv), 0);
}

// Mining end to end: the player holds its mining target on the block it stands on, the server's mining list
// arrives, the block breaks into a drop, and walking onto the drop puts the block into the inventory.
TEST(RealServer, AMinedBlockDropsAndIsPickedUp) {
	tempDir dir;
	serverProc srv;
	const int port = serverProcFreePort();
	ASSERT_EQ(mkdir((dir.path + "/data").c_str(), 0755), 0);
	ASSERT_TRUE(serverProcStartServing(&srv, dir.path + "/data",
	                                   {"-port=" + std::to_string(port), "-worldSeed=" + std::to_string(SEED),
	                                    "-savegame=mining"}))
	    << srv.err;

	clientNetworkReset();
	worldInit();
	handlerReset();
	itemDropClientReset();
	entityReset();
	characterReset();
	itemTypeInit();   // the stack sizes the pick-up fills by
	senderInstall();
	player = characterNew();
	ASSERT_NE(player, nullptr);
	characterInit(player);
	clientServerPort = u16(port);
	snprintf(serverName, sizeof serverName, "127.0.0.1");
	snprintf(playerName, sizeof playerName, "miner");
	clientInit();
	ASSERT_NE(serverSocket, -1) << clientLastError;
	ASSERT_TRUE(exchangeUntil([] { return connectionState == 2; }, 20000)) << "never joined";
	ASSERT_TRUE(msgSendRequestSpawnPos());
	ASSERT_TRUE(exchangeUntil([] { return !(player->flags & CHAR_F_UNSPAWNED); }, 20000)) << "never spawned";

	// The spawn point is the standable block 2 below the player's feet position.
	const int bx = int(std::floor(player->pos.x)), by = int(std::floor(player->pos.y)) - 2,
	          bz = int(std::floor(player->pos.z));
	player->miningTarget[0] = bx, player->miningTarget[1] = by, player->miningTarget[2] = bz;
	bool listed = false;
	// Animals of the new world can die and drop things too: only a drop where the block was is its own.
	u32 d      = ITEM_DROP_MAX;
	auto mine = [&] {
		msgSendPlayerPos();   // every update earns a synchronisation pass
		listed = listed || (blockMiningCount > 0 && blockMiningList[0].x == bx && blockMiningList[0].y == by);
		for (u32 i = 0; i < itemDropCount; i++) {
			const entity *e = itemDropList[i].ent;
			if (e != nullptr && std::fabs(e->pos.x - float(bx)) < 3.f && std::fabs(e->pos.y - float(by)) < 3.f &&
			    std::fabs(e->pos.z - float(bz)) < 3.f) {
				d = i;
				return true;
			}
		}
		return false;
	};
	ASSERT_TRUE(exchangeUntil(mine, 60000)) << "no drop appeared where the block was";
	EXPECT_TRUE(listed) << "blockMiningUpdate never named the block";
	ASSERT_TRUE(exchangeUntil([] { msgSendPlayerPos(); return blockMiningCount == 0; }, 20000))
	    << "the emptied list was never announced";
	const u16 id = itemDropList[d].itm.ID;
	EXPECT_NE(id, 0);

	// Stand on the drop: the client's drop pass asks for it and the server's answer fills the inventory.
	player->miningTarget[0] = player->miningTarget[1] = player->miningTarget[2] = -1;
	auto picked = [&] {
		if (itemDropList[d].ent != nullptr) player->pos = itemDropList[d].ent->pos;
		msgSendPlayerPos();
		itemDropUpdateAll();
		for (const item &s : player->inventory)
			if (s.ID == id && s.amount > 0) return true;
		return false;
	};
	ASSERT_TRUE(exchangeUntil(picked, 20000)) << "the drop never reached the inventory";
	EXPECT_TRUE(exchangeUntil([&] { return itemDropList[d].ent == nullptr; }, 10000)) << "the drop stayed";

	clientGoodbye();
	EXPECT_TRUE(serverProcWaitOut(&srv, "miner[0] left", 10000)) << srv.out;
	clientFree();
	EXPECT_EQ(serverProcStop(&srv), 0);
}

} // namespace
