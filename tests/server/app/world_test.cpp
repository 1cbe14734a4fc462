// The real server with players: the argument table as a host sees it, a native client that joins and gets
// the chungus it stands in, the singleplayer rule and its private listening address, SIGTERM with a player
// connected (everything saved, the placed block there again after a restart), the seed kept by the
// savegame, and one server per savegame (a second is refused, a killed one leaves no lock).
#include "tests/support/serverproc.h"
#include "tests/support/testclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr int MSG_MS    = 20000;

struct Banner {
	unsigned seed = 0;
	std::string savegame;
};

// The seed and savegame of the banner line "... Seed[<seed>] {<savegame>} built ...".
bool readBanner(const serverProc &s, Banner *b) {
	const size_t at = s.out.find("Seed[");
	if (at == std::string::npos) return false;
	b->seed         = (unsigned)std::stoul(s.out.substr(at + 5));
	const size_t o  = s.out.find(" {", at);
	const size_t c  = s.out.find("} built ", o);
	if (o == std::string::npos || c == std::string::npos) return false;
	b->savegame = s.out.substr(o + 2, c - o - 2);
	return true;
}

bool startServer(serverProc *s, const std::string &dir, std::vector<std::string> args, Banner *b = nullptr) {
	Banner ignored;
	return serverProcStartServing(s, dir, args) && readBanner(*s, b ? b : &ignored);
}

int stopServer(serverProc *s) { return serverProcStop(s); }

std::string portArg(int port) { return "-port=" + std::to_string(port); }

// Joins and returns where the server put the player.
bool join(testClient *c, int port, const char *name, msgPlayerPos *pos) {
	if (!testClientConnect(c, (uint16_t)port, name)) return false;
	return testClientWaitMsg(c, MSG_PLAYER_POS, pos, MSG_MS);
}

// Requests chungus (x, y, z) and collects its chunks until setChungusLoaded names it.
bool fetchChungus(testClient *c, int x, int y, int z, std::vector<msgChunkData> *chunks) {
	if (!testClientSend(c, msgRequestChungus{{(uint8_t)x, (uint8_t)y, (uint8_t)z}})) return false;
	const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MSG_MS);
	while (std::chrono::steady_clock::now() < end) {
		while (!c->inbox.empty()) {
			testClientMsg m = std::move(c->inbox.front());
			c->inbox.pop_front();
			const packet p{m.type, (uint32_t)m.payload.size(), m.payload.data(), PACKET_TO_CLIENT};
			if (m.type == MSG_CHUNK_DATA) {
				msgChunkData d;
				if (msgRead(p, &d)) chunks->push_back(d);
			} else if (m.type == MSG_SET_CHUNGUS_LOADED) {
				msgSetChungusLoaded l;
				if (msgRead(p, &l) && l.x == x && l.y == y && l.z == z) return true;
			}
		}
		if (testClientPoll(c, 200) < 0) return false;
	}
	return false;
}

int chungusOf(float v) { return (int)std::floor(v) >> 8; }

TEST(ServerProgram, ArgumentTable) {
	struct Row {
		std::vector<std::string> args;   // after the port argument, which is given its dashes
		const char *dashes;
		unsigned seed;          // 0: from the clock (below 65536)
		const char *savegame;   // nullptr: the seed's hexadecimal digits
	} rows[] = {
		{{"-worldSeed=0"}, "", 0, nullptr},
		{{"--worldSeed=77"}, "-", 77, "004D"},
		{{"-worldSeed=-1", "-savegame=0123456789012345678901234567890123456789"}, "", 0xFFFFFFFFu,
		 "0123456789012345678901234567890"},
		{{"-worldSeed=70000", "-foo", "-worldSeed=5"}, "", 70000, "11170"},
	};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.args.back());
		// A port of its own for each start: one left free between starts may be taken meanwhile.
		const int port = serverProcFreePort();
		std::vector<std::string> args{r.dashes + portArg(port)};
		args.insert(args.end(), r.args.begin(), r.args.end());
		tempDir dir;
		serverProc s;
		Banner b;
		ASSERT_TRUE(startServer(&s, dir.path, args, &b)) << s.out << s.err;
		EXPECT_NE(s.out.find("[SRV] Listening on Port " + std::to_string(port)), std::string::npos) << s.out;
		if (r.seed) EXPECT_EQ(b.seed, r.seed);
		else EXPECT_LT(b.seed, 65536u);
		char hex[16];
		snprintf(hex, sizeof hex, "%04X", b.seed);
		EXPECT_EQ(b.savegame, r.savegame ? r.savegame : hex);
		EXPECT_TRUE(fs::exists(dir.path + "/save/" + b.savegame + "/world.global"));
		EXPECT_EQ(s.out.find('\033'), std::string::npos);   // CLICOLOR unset
		EXPECT_EQ(stopServer(&s), 0) << s.err;
	}
}

TEST(ServerProgram, JoinAndReceiveTheSpawnChungus) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-worldSeed=4242"})) << s.err;
	testClient c;
	msgPlayerPos pos;
	ASSERT_TRUE(join(&c, port, "Alice", &pos)) << c.error;
	msgCharacterSetData data;
	ASSERT_TRUE(testClientWaitMsg(&c, MSG_CHARACTER_SET_DATA, &data, MSG_MS));
	EXPECT_EQ(data.slot, 0);
	std::vector<msgChunkData> chunks;
	const int cx = chungusOf(pos.pos.x), cy = chungusOf(pos.pos.y), cz = chungusOf(pos.pos.z);
	ASSERT_TRUE(fetchChungus(&c, cx, cy, cz, &chunks)) << c.error;
	EXPECT_FALSE(chunks.empty());   // the player stands on something
	for (const msgChunkData &d : chunks) {
		EXPECT_EQ(d.x >> 8, cx);
		EXPECT_EQ(d.y >> 8, cy);
		EXPECT_EQ(d.z >> 8, cz);
	}
	EXPECT_EQ(stopServer(&s), 0);
}

TEST(ServerProgram, SingleplayerQuitsWhenAlone) {
	// Nobody joins: it quits by itself about a second after its start.
	{
		tempDir dir;
		serverProc s;
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(serverProcFreePort()), "foo", "-singleplayer"})) << s.out << s.err << " exit " << s.exitCode;
		const auto t0 = std::chrono::steady_clock::now();
		EXPECT_EQ(serverProcWaitExit(&s, 20000), 0) << s.err;
		EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
		EXPECT_NE(s.out.find("[SRV] Exiting cleanly"), std::string::npos);
	}
	// Its only client leaves after a while: it quits at once. The client must be in within the rule's
	// second; on a loaded machine it can miss that, and the server then rightly quits, so it starts again.
	for (int attempt = 0;; attempt++) {
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-singleplayer", "-worldSeed=9"}));
		testClient c;
		msgPlayerPos pos;
		if (!join(&c, port, "Solo", &pos)) {
			ASSERT_EQ(serverProcWaitExit(&s, 10000), 0) << "the join failed, not the race: " << c.error;
			ASSERT_LT(attempt, 4);
			continue;
		}
		msgChat chat;
		ASSERT_TRUE(testClientWaitMsg(&c, MSG_CHAT, &chat, MSG_MS));
		EXPECT_STREQ(chat.text, "Started Singleplayer Server [Seed=9]");
		std::this_thread::sleep_for(std::chrono::milliseconds(1500));   // longer than the rule's second
		EXPECT_FALSE(s.exited);                                          // a client is there
		ASSERT_TRUE(testClientSendRaw(&c, "\x05\0\0\0", 4));             // goodbye
		EXPECT_EQ(serverProcWaitExit(&s, 10000), 0) << s.err;
		EXPECT_TRUE(fs::exists(dir.path + "/save/0009/Solo.player"));
		break;
	}
	// -foo stops the parsing before -singleplayer: an ordinary server that stays up alone.
	{
		tempDir dir;
		serverProc s;
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(serverProcFreePort()), "-foo", "-singleplayer"})) << s.out << s.err << " exit " << s.exitCode;
		serverProcDrain(&s, 2000);
		EXPECT_FALSE(s.exited);
		EXPECT_EQ(stopServer(&s), 0);
	}
}

TEST(ServerProgram, SigtermSavesEverythingAndTheWorldLoadsBack) {
	tempDir dir;
	const int port = serverProcFreePort();
	msgPlayerPos pos;
	msgPlaceBlock place{};
	{
		serverProc s;
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-worldSeed=31337", "-savegame=keep"}));
		testClient c;
		ASSERT_TRUE(join(&c, port, "Builder", &pos));
		place = {(uint16_t)std::floor(pos.pos.x), (uint16_t)(std::floor(pos.pos.y) + 6), (uint16_t)std::floor(pos.pos.z), 4};
		ASSERT_TRUE(testClientSend(&c, place));
		// The server handles a connection's messages in order: once the chungus asked for after the edit
		// arrives holding the block, the edit has been applied, and the signal must save it.
		std::vector<msgChunkData> before;
		ASSERT_TRUE(fetchChungus(&c, place.x >> 8, place.y >> 8, place.z >> 8, &before));
		bool placed = false;
		for (const msgChunkData &d : before) {
			if (d.x == (place.x & ~15) && d.y == (place.y & ~15) && d.z == (place.z & ~15))
				placed = d.blocks[((place.x & 15) * 16 + (place.y & 15)) * 16 + (place.z & 15)] == 4;
		}
		ASSERT_TRUE(placed);
		serverProcSignal(&s, SIGTERM);
		EXPECT_EQ(serverProcWaitExit(&s, 30000), 0) << s.err;
		EXPECT_NE(s.out.find("[SRV] Exiting cleanly"), std::string::npos);
		msgGoodbye bye;
		EXPECT_TRUE(testClientWaitMsg(&c, MSG_GOODBYE, &bye, MSG_MS));
	}
	const std::string save = dir.path + "/save/keep";
	EXPECT_TRUE(fs::exists(save + "/world.global"));
	EXPECT_TRUE(fs::exists(save + "/Builder.player"));
	char chunkFile[16];
	snprintf(chunkFile, sizeof chunkFile, "%02X%02X%02X.chunk", place.x >> 8, place.y >> 8, place.z >> 8);
	EXPECT_TRUE(fs::exists(save + "/" + chunkFile));
	for (const auto &e : fs::directory_iterator(save)) EXPECT_NE(e.path().extension(), ".bad") << e.path();

	// Started again without a seed: the savegame's seed, the player where he was, the block in place. A new
	// port: the old one was free for any other test to take while nothing listened on it.
	const int port2 = serverProcFreePort();
	serverProc s;
	Banner b;
	ASSERT_TRUE(startServer(&s, dir.path, {portArg(port2), "-savegame=keep"}, &b));
	EXPECT_EQ(b.seed, 31337u);
	testClient c;
	msgPlayerPos again;
	ASSERT_TRUE(join(&c, port2, "Builder", &again));
	EXPECT_NEAR(again.pos.x, pos.pos.x, 0.01);
	EXPECT_NEAR(again.pos.z, pos.pos.z, 0.01);
	std::vector<msgChunkData> chunks;
	ASSERT_TRUE(fetchChungus(&c, place.x >> 8, place.y >> 8, place.z >> 8, &chunks));
	bool found = false;
	for (const msgChunkData &d : chunks) {
		if (d.x != (place.x & ~15) || d.y != (place.y & ~15) || d.z != (place.z & ~15)) continue;
		found = true;
		EXPECT_EQ(d.blocks[((place.x & 15) * 16 + (place.y & 15)) * 16 + (place.z & 15)], 4);
	}
	EXPECT_TRUE(found);
	EXPECT_EQ(stopServer(&s), 0);
}

TEST(ServerProgram, SavegameKeepsItsSeed) {
	tempDir dir;
	const int port = serverProcFreePort();
	for (const std::vector<std::string> &args :
	     {std::vector<std::string>{portArg(port), "-worldSeed=1234", "-savegame=kept"},
	      std::vector<std::string>{portArg(port), "-savegame=kept"},
	      std::vector<std::string>{portArg(port), "-savegame=kept", "-worldSeed=99"}}) {
		serverProc s;
		Banner b;
		ASSERT_TRUE(startServer(&s, dir.path, args, &b));
		EXPECT_EQ(b.seed, 1234u);
		EXPECT_EQ(b.savegame, "kept");
		EXPECT_EQ(stopServer(&s), 0);
	}
}

TEST(ServerProgram, EverySignalSavesAndExitsCleanly) {
	for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
		SCOPED_TRACE(strsignal(sig));
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-worldSeed=77", "-savegame=sig"}));
		testClient c;
		msgPlayerPos pos;
		ASSERT_TRUE(join(&c, port, "Host", &pos));
		fs::remove(dir.path + "/save/sig/world.global");   // written at start; must be written again
		serverProcSignal(&s, sig);
		EXPECT_EQ(serverProcWaitExit(&s, 30000), 0) << s.err;
		msgGoodbye bye;
		EXPECT_TRUE(testClientWaitMsg(&c, MSG_GOODBYE, &bye, MSG_MS));
		EXPECT_TRUE(fs::exists(dir.path + "/save/sig/world.global"));
		EXPECT_TRUE(fs::exists(dir.path + "/save/sig/Host.player"));
	}
}

TEST(ServerProgram, AClientThatNeverReadsCannotHoldUpTheShutdown) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-worldSeed=78"}));
	testClient c;
	msgPlayerPos pos;
	ASSERT_TRUE(join(&c, port, "Sleeper", &pos));
	// Asks for many chunguses and then stops reading, so the server's sends find its socket full.
	const int cx = chungusOf(pos.pos.x), cz = chungusOf(pos.pos.z);
	for (int dx = -2; dx <= 2; dx++)
		for (int dz = -2; dz <= 2; dz++)
			for (int y = 0; y < 4; y++) ASSERT_TRUE(testClientSend(&c, msgRequestChungus{{(uint8_t)(cx + dx), (uint8_t)y, (uint8_t)(cz + dz)}}));
	serverProcDrain(&s, 1000);
	const auto t0 = std::chrono::steady_clock::now();
	serverProcSignal(&s, SIGTERM);
	EXPECT_EQ(serverProcWaitExit(&s, 30000), 0) << s.err;
	EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(15));
	EXPECT_TRUE(fs::exists(dir.path + "/save/004E/world.global"));
}

TEST(ServerProgram, ANewWorldTakesItsTimeAndWeatherFromTheSeed) {
	std::string first;
	for (int run = 0; run < 2; run++) {
		tempDir dir;
		serverProc s;
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(serverProcFreePort()), "-worldSeed=31"}));
		const std::string text = readFile(dir.path + "/save/001F/world.global");
		EXPECT_EQ(stopServer(&s), 0);
		// Time and weather as written at start-up, before the shutdown wrote it again.
		ASSERT_NE(text.find("WorldSeed 31\n"), std::string::npos) << text;
		EXPECT_EQ(text.find("Time 524288\n"), std::string::npos);   // not the clock's half day
		if (run == 0) first = text;
		else EXPECT_EQ(text, first);
	}
}

TEST(ServerProgram, AnUnreadableWorldFileIsNeverWrittenOver) {
	tempDir dir;
	fs::create_directories(dir.path + "/save/guarded/world.global");   // a folder where the file should be
	serverProc s;
	EXPECT_EQ(serverProcRun(&s, dir.path, {portArg(serverProcFreePort()), "-savegame=guarded"}), 1);
	EXPECT_NE(s.err.find("world.global"), std::string::npos) << s.err;
	EXPECT_TRUE(fs::is_directory(dir.path + "/save/guarded/world.global"));
	EXPECT_EQ(s.out.find("Seed["), std::string::npos);
}

// What a savegame folder holds: each file's name with its inode, which a write through a temporary file and
// a rename changes.
std::map<std::string, uint64_t> folderFiles(const std::string &dir) {
	std::map<std::string, uint64_t> r;
	for (const auto &e : fs::directory_iterator(dir)) {
		struct stat st;
		if (stat(e.path().c_str(), &st) == 0) r[e.path().filename().string()] = (uint64_t)st.st_ino;
	}
	return r;
}

size_t countChunkFiles(const std::string &dir) {
	size_t n = 0;
	for (const auto &e : fs::directory_iterator(dir)) n += e.path().extension() == ".chunk";
	return n;
}

TEST(ServerProgram, ASecondServerOnARunningSavegameIsRefusedAndWritesNothing) {
	tempDir dir;
	const std::string save = dir.path + "/save/shared";
	const int port = serverProcFreePort();
	serverProc first;
	ASSERT_TRUE(startServer(&first, dir.path, {portArg(port), "-worldSeed=7", "-savegame=shared"})) << first.err;
	// Its first autosave writes the 27 spawn chunguses; after that it writes nothing for a minute.
	ASSERT_TRUE(waitFor([&] { return countChunkFiles(save) >= 27; }, 30000));
	const auto before          = folderFiles(save);
	const std::string world    = readFile(save + "/world.global");
	for (const auto &f : before) EXPECT_NE(f.first[0], '.') << "deleting the world would leave " << f.first;

	for (const char *mode : {"-worldSeed=8", "-singleplayer"}) {
		SCOPED_TRACE(mode);
		serverProc second;
		EXPECT_EQ(serverProcRun(&second, dir.path, {portArg(serverProcFreePort()), "-savegame=shared", mode}), 1);
		EXPECT_NE(second.err.find("Savegame shared is in use by another server"), std::string::npos) << second.err;
		EXPECT_EQ(second.out.find("Seed["), std::string::npos);
		EXPECT_EQ(folderFiles(save), before);
		EXPECT_EQ(readFile(save + "/world.global"), world);
	}

	// The first one goes on serving and saving its own world.
	testClient c;
	msgPlayerPos pos;
	ASSERT_TRUE(join(&c, port, "Owner", &pos)) << c.error;
	ASSERT_TRUE(testClientSendRaw(&c, "\x05\0\0\0", 4));   // goodbye: its player file is written
	ASSERT_TRUE(waitFor([&] { return fs::exists(save + "/Owner.player"); }, 20000));
	EXPECT_EQ(stopServer(&first), 0) << first.err;
	EXPECT_NE(readFile(save + "/world.global").find("WorldSeed 7\n"), std::string::npos);
}

TEST(ServerProgram, AKilledServerLeavesNoLockBehind) {
	tempDir dir;
	serverProc killed;
	ASSERT_TRUE(startServer(&killed, dir.path, {portArg(serverProcFreePort()), "-worldSeed=11", "-savegame=crash"}));
	serverProcSignal(&killed, SIGKILL);
	EXPECT_EQ(serverProcWaitExit(&killed, 20000), 128 + SIGKILL);
	serverProc next;
	Banner b;
	ASSERT_TRUE(startServer(&next, dir.path, {portArg(serverProcFreePort()), "-savegame=crash"}, &b)) << next.err;
	EXPECT_EQ(b.seed, 11u);
	EXPECT_EQ(stopServer(&next), 0) << next.err;
}

TEST(ServerProgram, ASingleplayerServerListensOnThisMachineOnly) {
	struct Row {
		const char *mode;
		const char *address;
	} rows[] = {{"-singleplayer", "127.0.0.1"}, {"-worldSeed=3", "0.0.0.0"}};
	for (const Row &r : rows) {
		SCOPED_TRACE(r.mode);
		tempDir dir;
		serverProc s;
		const int port = serverProcFreePort();
		ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), r.mode}));
		testClient c;   // keeps the singleplayer server from quitting alone
		msgPlayerPos pos;
		ASSERT_TRUE(join(&c, port, "Solo", &pos));
		EXPECT_EQ(serverProcListenAddress(port), r.address);
		EXPECT_EQ(stopServer(&s), 0);
	}
}

TEST(ServerProgram, NamesWithControlBytesPlayWithoutAPlayerFile) {
	tempDir dir;
	serverProc s;
	const int port = serverProcFreePort();
	ASSERT_TRUE(startServer(&s, dir.path, {portArg(port), "-worldSeed=21", "-savegame=names"}));
	for (const char *name : {"esc\x1b[31mred", "ctl\x01x", "Plain"}) {
		SCOPED_TRACE(name);
		testClient c;
		msgPlayerPos pos;
		ASSERT_TRUE(join(&c, port, name, &pos)) << c.error;
		msgCharacterSetData data;
		EXPECT_TRUE(testClientWaitMsg(&c, MSG_CHARACTER_SET_DATA, &data, MSG_MS));
		ASSERT_TRUE(testClientSendRaw(&c, "\x05\0\0\0", 4));   // goodbye: a file would be written now
		msgGoodbye bye;
		EXPECT_TRUE(testClientWaitMsg(&c, MSG_GOODBYE, &bye, MSG_MS));
	}
	EXPECT_EQ(stopServer(&s), 0);
	const std::string save = dir.path + "/save/names";
	EXPECT_TRUE(fs::exists(save + "/Plain.player"));
	for (const auto &e : fs::directory_iterator(save)) {
		for (const unsigned char ch : e.path().filename().string())
			EXPECT_TRUE(ch >= 0x20 && ch != 0x7F) << "a control byte in a file name";
	}
	// The console shows the names with their control bytes escaped (CLICOLOR is unset: no escape at all).
	EXPECT_EQ(s.out.find('\x1b'), std::string::npos);
	EXPECT_EQ(s.out.find('\x01'), std::string::npos);
	EXPECT_EQ(s.err.find('\x1b'), std::string::npos);
	EXPECT_EQ(s.err.find('\x01'), std::string::npos);
}

} // namespace
