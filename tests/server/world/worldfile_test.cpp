// world.global and the player files: round trips, the line rules, bad values and unsafe names.
#include "save_fixture.h"

#include "common/game/character.h"
#include "common/game/weather.h"
#include "server/world/worldfile.h"
#include "tests/support/process.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Puts text save files under save/test through a save and a load, or writes them by hand and loads
// them, then compares the globals or the character with what the text should give. SetUp first
// fills the globals with known small values, so a line the loader refuses shows up as a value left
// unchanged. The world tests also tell apart the loader's results: loaded, absent, unreadable or
// without a seed. The player tests work on a character of their own and cover slots, ranges,
// positions outside the world and file names.
class WorldFileTest : public SaveTest {
protected:
	void SetUp() override {
		SaveTest::SetUp();
		resetGlobals();
	}
	// The values 1 to 4 differ by kind and from what the tests load, so a leftover can't pass for
	// a loaded value.
	static void resetGlobals() {
		optionWorldSeed = 1;
		gameTime        = 2;
		cloudDensityMin = cloudGDensityMin = rainIntensity = 3;
		cloudOff = windVel = windGVel = {4, 4, 4};
	}
};

TEST_F(WorldFileTest, WorldGlobalRoundTrips) {
	optionWorldSeed  = -123456;
	// Above 2147483647, so the time must be written and read as unsigned.
	gameTime         = 3000000000u;
	cloudDensityMin  = 140;
	cloudGDensityMin = 150;
	rainIntensity    = 7;
	cloudOff         = {1.5f, 0.25f, 255.125f};
	windVel          = {-0.001953f, 0, 0.5f};
	windGVel         = {0.25f, -1, 0.000977f};
	ASSERT_TRUE(savegameSave());
	// rfind from position 0 can match at the very start alone, so this fixes the first three lines
	// and their order.
	EXPECT_EQ(readFile("save/test/world.global").rfind("SaveFormat 1\nWorldSeed -123456\nTime 3000000000\n", 0), 0u);
	// Without this the values set before the save would still be there, and the checks would pass
	// even if nothing were loaded.
	resetGlobals();
	ASSERT_EQ(savegameLoad(), SAVEGAME_LOADED);
	EXPECT_EQ(optionWorldSeed, -123456);
	EXPECT_EQ(gameTime, 3000000000u);
	EXPECT_EQ(cloudDensityMin, 140);
	EXPECT_EQ(cloudGDensityMin, 150);
	EXPECT_EQ(rainIntensity, 7);
	EXPECT_EQ(cloudOff.z, 255.125f);
	EXPECT_EQ(windVel.x, -0.001953f);
	EXPECT_EQ(windGVel.z, 0.000977f);
}

TEST_F(WorldFileTest, WorldGlobalLines) {
	struct Case {
		const char *text;
		int32_t seed;
		uint32_t time;
		uint8_t rain;
		vec off;
		vec wind;
	};
	// Each text holds a valid WorldSeed, without which the load would fail. A bad line is dropped
	// whole and the earlier value stays: "Rain 300" leaves 3 rather than wrapping to 44, and
	// "WindVel 1 inf 2" leaves all of 4, 4, 4. Surplus words are ignored, so "WindVel 1 2 3 4"
	// gives 1, 2, 3. Keys are case-sensitive, and quotes, CRLF and a missing last newline are
	// accepted.
	const Case cases[] = {
	    {"WorldSeed 77\nTime 3000000000", 77, 3000000000u, 3, {4, 4, 4}, {4, 4, 4}},
	    {"WorldSeed 1\nCloudOffset \"1.5\" 2 3\r\n", 1, 2, 3, {1.5f, 2, 3}, {4, 4, 4}},
	    {"WorldSeed 1\nWindVel 1 2\nSaveFormat 9\nworldseed 5\n", 1, 2, 3, {4, 4, 4}, {4, 4, 4}},
	    {"WorldSeed 1\nRain 300\nRain -1\nRain x\nTime 4294967296\nTime -5\nWorldSeed 1e3\n", 1, 2, 3, {4, 4, 4}, {4, 4, 4}},
	    {"WorldSeed 1\nWindVel nan 1 2\nWindVel 1 inf 2\nCloudOffset 1 2 3x\n", 1, 2, 3, {4, 4, 4}, {4, 4, 4}},
	    {"WorldSeed 1\n\n  \n\"\" 5\nRain 9 extra\nWindVel 1 2 3 4\n", 1, 2, 9, {4, 4, 4}, {1, 2, 3}},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.text);
		// Run again by hand, since the cases share one test and would otherwise inherit the
		// globals of the case before.
		SetUp();
		writeFile("save/test/world.global", k.text);
		ASSERT_EQ(savegameLoad(), SAVEGAME_LOADED);
		EXPECT_EQ(optionWorldSeed, k.seed);
		EXPECT_EQ(gameTime, k.time);
		EXPECT_EQ(rainIntensity, k.rain);
		EXPECT_EQ(cloudOff.x, k.off.x);
		EXPECT_EQ(cloudOff.y, k.off.y);
		EXPECT_EQ(cloudOff.z, k.off.z);
		EXPECT_EQ(windVel.x, k.wind.x);
		EXPECT_EQ(windVel.z, k.wind.z);
	}
}

TEST_F(WorldFileTest, MissingEmptyAndUnreadableWorldGlobal) {
	EXPECT_EQ(savegameLoad(), SAVEGAME_ABSENT);
	writeFile("save/test/world.global", "");
	EXPECT_EQ(savegameLoad(), SAVEGAME_ABSENT);
	// The file has to go first, as mkdir fails on a name that exists.
	unlink("save/test/world.global");
	ASSERT_EQ(mkdir("save/test/world.global", 0755), 0);   // there, but not readable as a file
	EXPECT_EQ(savegameLoad(), SAVEGAME_UNREADABLE);
	EXPECT_EQ(optionWorldSeed, 1);
}

// A FIFO would block a reader for ever: in place of world.global or a player file it is unreadable.
TEST_F(WorldFileTest, FifosAreUnreadableSaveFiles) {
	ASSERT_EQ(mkfifo("save/test/world.global", 0644), 0);
	ASSERT_EQ(mkfifo("save/test/Fifo.player", 0644), 0);
	alarm(60);   // a blocking open ends the test rather than hanging it
	EXPECT_EQ(savegameLoad(), SAVEGAME_UNREADABLE);
	character c{};
	c.hp = 17;
	EXPECT_FALSE(characterLoadData(&c, "Fifo"));
	// Cancels the pending alarm, which would otherwise end the whole test program during a later
	// test.
	alarm(0);
	EXPECT_EQ(c.hp, 17);
	EXPECT_EQ(optionWorldSeed, 1);
}

TEST_F(WorldFileTest, WorldGlobalWithoutAReadableSeedStopsTheStart) {
	struct Case {
		const char *text;
		savegameLoadResult result;
	};
	// An empty file counts as absent, but a single newline is already a file without a seed.
	// 4294967296 is 2^32 and is refused rather than wrapped to 0. The last case shows that the
	// seed need not come first.
	const Case cases[] = {
	    {"", SAVEGAME_ABSENT},
	    {"\n", SAVEGAME_NO_SEED},
	    {"SaveFormat 1\nTime 5\nRain 2\n", SAVEGAME_NO_SEED},
	    {"WorldSeed\nTime 5\n", SAVEGAME_NO_SEED},
	    {"WorldSeed 12x\n", SAVEGAME_NO_SEED},
	    {"WorldSeed 4294967296\n", SAVEGAME_NO_SEED},
	    {"worldseed 5\n", SAVEGAME_NO_SEED},
	    {"\x01\xff\xfe garbage", SAVEGAME_NO_SEED},
	    {"Time 5\nWorldSeed -7", SAVEGAME_LOADED},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.text);
		SetUp();
		optionWorldSeed = 99;   // as from the command line: never a repair
		writeFile("save/test/world.global", k.text);
		testing::internal::CaptureStderr();
		EXPECT_EQ(savegameLoad(), k.result);
		const std::string err = testing::internal::GetCapturedStderr();
		// The message must name both the file and the key; the other results must print nothing.
		if (k.result == SAVEGAME_NO_SEED) {
			EXPECT_NE(err.find("save/test/world.global"), std::string::npos) << err;
			EXPECT_NE(err.find("WorldSeed"), std::string::npos) << err;
		} else {
			EXPECT_EQ(err, "");
		}
		if (k.result == SAVEGAME_LOADED) {
			EXPECT_EQ(optionWorldSeed, -7);
		}
	}
}

TEST_F(WorldFileTest, PlayerFileRoundTrips) {
	character c = {};
	c.pos       = {32768.5f, 600.25f, 32770.75f};
	c.rot       = {90.5f, -45.f, 0.125f};
	c.vel       = {0.01f, -0.5f, 0};
	c.activeItem = 39;
	c.hp         = -20;
	c.flags      = 0xFFFFFFFFu;
	c.inventory[0]  = {1, 1};
	// An ID of 256 doesn't fit in a byte, so a narrowed ID would come back as 0.
	c.inventory[3]  = {256, 1};
	c.inventory[5]  = {0, 9};    // no line
	c.inventory[6]  = {9, 0};    // no line
	c.inventory[39] = {511, -3};
	c.equipment[2]  = {ITEM_JETPACK, 1};
	ASSERT_TRUE(characterSaveData(&c, "Alice"));
	const std::string text = readFile("save/test/Alice.player");
	EXPECT_EQ(text.find("Item 5 "), std::string::npos);
	EXPECT_EQ(text.find("Item 6 "), std::string::npos);

	character l     = {};
	l.inventory[5]  = {7, 7};   // left as it was
	ASSERT_TRUE(characterLoadData(&l, "Alice"));
	EXPECT_EQ(l.pos.x, c.pos.x);
	EXPECT_EQ(l.pos.y, c.pos.y);
	EXPECT_EQ(l.pos.z, c.pos.z);
	EXPECT_EQ(l.rot.x, c.rot.x);
	EXPECT_EQ(l.rot.y, c.rot.y);
	EXPECT_EQ(l.rot.z, c.rot.z);
	EXPECT_EQ(l.vel.y, c.vel.y);
	EXPECT_EQ(l.activeItem, 39u);
	EXPECT_EQ(l.hp, -20);
	EXPECT_EQ(l.flags, 0xFFFFFFFFu);
	for (u32 i = 0; i < CHAR_INVENTORY_SLOTS; i++) {
		// Loading doesn't clear slots that have no line: slot 5 keeps the 7, 7 set before the
		// load, and slot 6 stays zero instead of getting the 9, 0 that was never written.
		const item want = i == 5 ? item{7, 7} : i == 6 ? item{0, 0} : c.inventory[i];
		EXPECT_EQ(l.inventory[i].ID, want.ID) << i;
		EXPECT_EQ(l.inventory[i].amount, want.amount) << i;
	}
	EXPECT_EQ(l.equipment[2].ID, ITEM_JETPACK);
	EXPECT_FALSE(characterLoadData(&l, "Bob"));
}

TEST_F(WorldFileTest, BadPlayerFileIsReadAsFarAsItIsValid) {
	// The load succeeds despite the bad lines, and each is skipped whole: "Item 4 5 40000" has a
	// valid ID, yet slot 4 stays empty. "Health 40000" leaves the 7 read before it, and "Flags -1"
	// leaves 0 rather than all bits set. The last line, after the junk and without a newline,
	// still counts.
	writeFile("save/test/Eve.player",
	          "Health 7\nHealth 40000\nItem 3 256 1\nItem 40 5 5\nItem -1 5 5\nItem 2 70000 1\nItem 4 5 40000\n"
	          "ActiveItem 40\nActiveItem -1\nActiveItem 12\nEquipment 3 9 9\nEquipment 1 275 1\n"
	          "Velocity nan 0 0\nRotation 1 2\nFlags -1\nJunk line here\n\x01\x02\x03\nVelocity 1 2 3");
	character c = {};
	c.inventory[2] = {8, 8};
	ASSERT_TRUE(characterLoadData(&c, "Eve"));
	EXPECT_EQ(c.hp, 7);
	EXPECT_EQ(c.inventory[3].ID, 256);
	EXPECT_EQ(c.inventory[3].amount, 1);
	EXPECT_EQ(c.inventory[2].ID, 8);
	EXPECT_EQ(c.inventory[4].ID, 0);
	EXPECT_EQ(c.activeItem, 12u);
	EXPECT_EQ(c.equipment[1].ID, ITEM_HOOK);
	EXPECT_EQ(c.flags, 0u);
	EXPECT_EQ(c.rot.x, 0.f);
	EXPECT_EQ(c.vel.x, 1.f);
	EXPECT_EQ(c.vel.z, 3.f);
}

TEST_F(WorldFileTest, PositionOutsideTheWorldGoesToTheSpawn) {
	// A standable block in an empty layer-0 chungus as the world spawn.
	world.spawn[0] = 100 * 256 + 10;
	world.spawn[1] = 20;
	world.spawn[2] = 100 * 256 + 12;
	bigchungusSetB(world.spawn[0], world.spawn[1], world.spawn[2], 3);
	// One axis is out of range in each line; 65536 is 256 * 256 and 32768 is 128 * 256, the first
	// values past the end.
	for (const char *line : {"Position -5 100 100", "Position 65536 1 1", "Position 1 32768 1"}) {
		SCOPED_TRACE(line);
		character c = {};
		characterParseDataLine(&c, line);
		// The character lands in the middle of the spawn block's column and two above its y:
		// 25610.5, 22, 25612.5.
		EXPECT_EQ(c.pos.x, world.spawn[0] + 0.5f);
		EXPECT_EQ(c.pos.y, world.spawn[1] + 2.f);
		EXPECT_EQ(c.pos.z, world.spawn[2] + 0.5f);
	}
	character c = {};
	// Values just inside the limits are kept as they are, even the slightly negative -0.5.
	characterParseDataLine(&c, "Position -0.5 0 65535.5");
	EXPECT_EQ(c.pos.x, -0.5f);
	EXPECT_EQ(c.pos.z, 65535.5f);
}

TEST_F(WorldFileTest, UnsafeNamesGetNoPlayerFile) {
	character c = {};
	for (const char *name : {"", "../x", "a/b", "a\\b", "c:d", ".hidden", "."}) {
		SCOPED_TRACE(name);
		EXPECT_FALSE(characterNameIsSafe(name));
		EXPECT_FALSE(characterSaveData(&c, name));
		EXPECT_FALSE(characterLoadData(&c, name));
	}
	// Where "../x" would have ended up, one directory above the save.
	EXPECT_FALSE(exists("save/x.player"));
	EXPECT_FALSE(exists("save/test/.hidden.player"));
	// Spaces and a dot inside the name are fine; it is the leading dot that is refused.
	EXPECT_TRUE(characterNameIsSafe("Dr. Who"));
}

}   // namespace
