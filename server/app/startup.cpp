// Start-up and shutdown of the dedicated server, in the order the world and the network server need them.
#include "server/app/startup.h"

#include "common/game/being.h"
#include "common/game/block.h"
#include "common/game/gamenatives.h"
#include "common/game/item.h"
#include "common/game/rng.h"
#include "common/game/util.h"
#include "common/game/weather.h"
#include "common/platform/clock.h"
#include "common/platform/exitcode.h"
#include "common/platform/file.h"
#include "common/script/eval.h"
#include "common/script/gc.h"
#include "common/script/reader.h"
#include "common/script/root.h"
#include "embedded/srvattr.h"
#include "server/app/args.h"
#include "server/app/console.h"
#include "server/app/mainloop.h"
#include "server/app/servernatives.h"
#include "server/app/session.h"
#include "server/app/subscribe.h"
#include "server/net/chat.h"
#include "server/net/client.h"
#include "server/net/netwait.h"
#include "server/net/sendbuf.h"
#include "server/sim/animal.h"
#include "server/sim/animalsync.h"
#include "server/sim/being.h"
#include "server/sim/tick.h"
#include "server/sim/weathersync.h"
#include "server/sim/worldstartup.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "common/game/noise.h"
#include "server/world/savefile.h"
#include "server/world/worldfile.h"
#include "server/world/worldgen.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <unistd.h>

#ifndef SKYVARA_VERSION
#define SKYVARA_VERSION "unknown"
#endif
#ifndef SKYVARA_BUILD_ID
#define SKYVARA_BUILD_ID "unknown"
#endif
#ifndef SKYVARA_BUILD_DATE
#define SKYVARA_BUILD_DATE "unknown"
#endif

const char *serverVersion   = SKYVARA_VERSION;
const char *serverBuildId   = SKYVARA_BUILD_ID;
const char *serverBuildDate = SKYVARA_BUILD_DATE;

bool serverSelfTest() {
	// Through a volatile pointer so the compiler cannot see (and warn about) the cut it is meant to make.
	const char *volatile text = "asdf";
	char buf[4]               = {'x', 'x', 'x', 'x'};
	snprintf(buf, sizeof buf, "%s", text);
	return buf[3] == 0;
}

// First call sets quit; a second call while quit is set writes its line to standard error and ends the
// program with exit code 0 at once (async-signal-safe).
static void signalQuit(int sig) {
	(void)sig;
	if (quit) {
		static constexpr char line[] = "[SRV] Exiting immediatly due to multiple signals\n";
		const ssize_t n = write(STDERR_FILENO, line, sizeof line - 1);
		(void)n;
		_exit(EXITCODE_OK);
	}
	quit = 1;
}

void signalInstall() {
	struct sigaction sa;
	memset(&sa, 0, sizeof sa);
	sa.sa_handler = signalQuit;
	sigemptyset(&sa.sa_mask);
	for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGABRT}) sigaction(sig, &sa, nullptr);
	sa.sa_handler = SIG_IGN;
	sigaction(SIGPIPE, &sa, nullptr);
}

void serverPrintVersion(FILE *f) {
	fprintf(f, "%sSkyvara Pre-Alpha Dedicated Server%s\n", termColors[2], termReset);
	fprintf(f, "%sVersion:   %s%s\n", termColors[6], serverVersion, termReset);
	fprintf(f, "%sBuilddate: %s%s\n", termColors[5], serverBuildDate, termReset);
	fprintf(f, "%sCommit:    %s%s\n", termColors[3], serverBuildId, termReset);
	fprintf(f, "\nAttribution:\n%s\n", (const char *)srvattr_attribution_txt_data);
}

void serverPrintBanner(FILE *f, uint32_t seed, const char *savegame) {
	fprintf(f, "%sSkyvara", termColors[2]);
	fprintf(f, " %s%s", termColors[6], serverVersion);
	fprintf(f, " %s[%.16s]", termColors[3], serverBuildId);
	fprintf(f, " %sSeed[%u]", termColors[4], seed);
	fprintf(f, " %s{%s}", termColors[5], savegame);
	fprintf(f, " %sbuilt %s\n", termReset, serverBuildDate);
	fflush(f);
}

startWeather startWeatherDefault() {
	startWeather w;
	w.gameTime      = 0x80000;
	const vec v     = vecRng();
	w.windGVel      = vec{v.x / 512.f, 0.f, v.z / 512.f};
	w.cloudDensity  = 154;
	w.rainIntensity = 0;
	return w;
}

startWeather startWeatherFromSeed(int32_t seed) {
	const u64 saved = RNGValue;
	const u32 s     = (u32)seed;
	RNGValue        = (u32)((s | s << 16) ^ 0xac79ab97u);
	startWeather w;
	w.gameTime      = rngNext() & 0xFFFFF;
	const vec v     = vecRng();
	w.windGVel      = vec{v.x / 512.f, 0.f, v.z / 512.f};
	const u32 d     = 128 + (rngNext() & 0x7F);
	w.cloudDensity  = (u8)d;
	w.rainIntensity = 0;
	if (d <= 155 && (rngNext() & 63) == 0) w.rainIntensity = (u8)(rngNext() % ((256 - d) >> 1));
	RNGValue = saved;
	return w;
}

static void applyWeather(const startWeather &w) {
	gameTime         = w.gameTime;
	windGVel         = w.windGVel;
	windVel          = w.windGVel;
	cloudDensityMin  = w.cloudDensity;
	cloudGDensityMin = w.cloudDensity;
	rainIntensity    = w.rainIntensity;
}

static void printSavegameRefusal(const char *name, const char *why) {
	fprintf(stderr, "[SRV] The savegame name \"");
	for (const unsigned char *c = (const unsigned char *)name; *c; c++) {
		if (*c < 0x20 || *c == 0x7F) fprintf(stderr, "\\x%02X", *c);
		else fputc(*c, stderr);
	}
	fprintf(stderr, "\" cannot be used: %s\n", why);
}

// The listening socket on optionPort (6309 when out of range); a singleplayer server is private to this
// machine.
static bool startupListen() {
	if (optionPort < 1 || optionPort > 65535) optionPort = 6309;
	if (!serverListen(static_cast<u16>(optionPort), optionSingleplayer != 0)) return false;
	printf("[SRV] Listening on Port %i\n", optionPort);
	return true;
}

// Held from just after the savegame folder is made until the shutdown has written everything: a second
// server on the same savegame would write over this one's files.
static int savegameLock = -1;

static bool startupLockSavegame(const char *folder) {
	char path[192];
	snprintf(path, sizeof path, "%s/server.lock", folder);
	savegameLock = fileLockExclusive(path);
	if (savegameLock >= 0) return true;
	if (errno == EWOULDBLOCK) fprintf(stderr, "[SRV] Savegame %s is in use by another server\n", optionSavegame);
	else fprintf(stderr, "[SRV] Can't lock the savegame %s (%s): %s\n", optionSavegame, path, strerror(errno));
	return false;
}

static void scriptInit() {
	lInit();
	gameNativesInstall(GAME_SERVER);   // the shared game natives and the game library join every root
	gameNativeServices.weatherBroadcast = [] { weatherSendUpdate(-1); };
	clRoot = lispCommonRoot();
	serverNativesAdd(clRoot);
	serverNativesEvalScript(clRoot);
	lGCCollect();
}

static void scriptEval(const char *text) {
	if (clRoot) lEvalBody(clRoot, lRead(text));
}

// From the savegame folder and its lock to the banner; false when the program is to end with exit code 1.
static bool startupWorld() {
	RNGValue = (u64)platformWallSeconds();
	generateNoise(0x84407db3, cloudTex);
	applyWeather(startWeatherDefault());

	char path[160];
	snprintf(path, sizeof path, "save/%.120s", optionSavegame);
	if (!fileMakeDir("save") || !fileMakeDir(path)) {
		fprintf(stderr, "[SRV] Can't create the savegame folder %s\n", path);
		return false;
	}
	// Taken before anything in the folder is read, so a second server reads and writes nothing.
	if (!startupLockSavegame(path)) return false;
	// Only now: the lock proves no other server is in the middle of writing one of these.
	int failed        = 0;
	const int removed = fileRemoveTempFiles(path, &failed);
	if (removed > 0) printf("[SRV] Removed %i temporary file(s) left in %s\n", removed, path);
	if (failed > 0) fprintf(stderr, "[SRV] Could not remove %i temporary file(s) in %s\n", failed, path);
	switch (savegameLoad()) {
	case SAVEGAME_LOADED: break;
	case SAVEGAME_ABSENT: applyWeather(startWeatherFromSeed(optionWorldSeed)); break;
	case SAVEGAME_UNREADABLE:
	case SAVEGAME_NO_SEED: return false;   // never written over: the message is printed
	}

	worldStartup(optionWorldSeed);
	scriptInit();
	itemTypeInit();
	scriptEval("(event-fire \"on-init\")");
	lGCCollect();
	savegameSave();
	blockTypeInit();
	if (optionProfileWG) bigchungusGenHugeSpawn();
	else bigchungusGenSpawn();
	serverPrintBanner(stdout, (u32)optionWorldSeed, optionSavegame);
	return true;
}

bool serverStartup(int argc, char **argv, int *exitCode) {
	*exitCode = EXITCODE_FAILED;
	sessionInstall();
	sessionReset();
	if (!serverSelfTest()) {
		fprintf(stderr, "Unsafe snprintf detected, exiting!\n");
		return false;
	}
	signalInstall();
	setvbuf(stdout, nullptr, _IONBF, 0);
	setvbuf(stderr, nullptr, _IONBF, 0);
	consoleSetColors(consoleWantsColors(getenv("CLICOLOR")));
	serverColourMsg   = termColors[6];
	serverColourReset = termReset;

	serverArgs args;
	argsParse(argc, argv, &args);
	if (args.version) {
		serverPrintVersion(stdout);
		*exitCode = EXITCODE_OK;
		return false;
	}
	argsApplyDefaults(&args, platformWallSeconds());
	if (const char *why = argsSavegameProblem(args.savegame)) {
		printSavegameRefusal(args.savegame, why);
		return false;
	}
	optionWorldSeed    = args.worldSeed;
	optionPort         = args.port;
	optionProfileWG    = args.profileWG;
	optionSingleplayer = args.singleplayer;
	snprintf(optionSavegame, sizeof optionSavegame, "%s", args.savegame);

	if (!changeToDataDir()) return false;
	// Before anything is made in the data directory: a server that cannot have its port leaves no trace.
	if (!startupListen()) return false;
	if (!startupWorld()) {
		serverShutdownListen();
		fileLockRelease(&savegameLock);
		return false;
	}
	*exitCode = EXITCODE_OK;
	return true;
}

// Said after the saves, so "cleanly" is only ever claimed when nothing was lost.
static int serverShutdownReport(bool worldSaved) {
	const uint32_t chunguses = bigchungusUnsavedCount();
	const uint32_t players   = characterUnsavedCount();
	if (worldSaved && chunguses == 0 && players == 0) {
		printf("[SRV] Exiting cleanly\n");
		return EXITCODE_OK;
	}
	fprintf(stderr, "[SRV] Exiting with unsaved data: %u chungus file(s) and %u player file(s) could not be written%s\n",
	        chunguses, players, worldSaved ? "" : ", nor world.global");
	return EXITCODE_UNSAVED;
}

int serverShutdown() {
	const bool worldSaved = savegameSave();
	bigchungusSafeSave(true);
	for (u32 i = 0; i < clientCount; i++) {
		packetQueue(MSG_GOODBYE, 0, (int)i);
		serverSendClient(i);
		serverCloseSocket(i);
		serverCloseClient(i);
	}
	clientCount = 0;
	const int code = serverShutdownReport(worldSaved);
	serverShutdownListen();
	fileLockRelease(&savegameLock);
	fflush(stdout);
	fflush(stderr);
	return code;
}

// Generating ahead of the animals shares a pass with the streaming's own slice: together they stay well
// inside the time a light player's answer may wait.
constexpr u64 GENERATE_AHEAD_SLICE_NS = 1000000;

static bool slotPlaying(u32 slot) { return clients[slot].state == CS_PLAYING && clients[slot].character != nullptr; }

mainLoopSteps serverLoopSteps() {
	mainLoopSteps s;
	s.clientCount      = [] { return clientCount; };
	s.slotPlaying      = slotPlaying;
	s.slotSavable      = [](u32 slot) { return slotPlaying(slot) && clients[slot].name[0] != 0; };
	s.msPerTick        = [] { return msPerTick < 1 ? 1u : (u32)msPerTick; };
	s.stampTime        = [](u64 now) { freeTime = now; };
	s.subscriptions    = chungusUnsubFarChungi;
	s.freeOldChungi    = [] { chungusFreeOldChungi(30000); };
	s.animalPriorities = animalUpdatePriorities;
	s.autosave         = [] { bigchungusSafeSave(false); };
	s.playerSave       = [](u32 slot) { characterSaveData(clients[slot].character, clients[slot].name); };
	s.handleEvents     = serverHandleEvents;
	s.updateWorld      = updateWorld;
	s.generateAhead    = [] { animalGenerateAhead(GENERATE_AHEAD_SLICE_NS); };
	s.simDueMs         = tickNextDueMs;
	s.wait             = [](u64 untilMs) { netWaitUntil(untilMs); };
	return s;
}

int serverMain(int argc, char **argv) {
	int code = EXITCODE_OK;
	if (!serverStartup(argc, argv, &code)) return code;
	mainLoopState loop;
	loop.profileWG    = optionProfileWG != 0;
	loop.singleplayer = optionSingleplayer != 0;
	mainLoopRun(&loop, serverLoopSteps());
	return serverShutdown();
}
