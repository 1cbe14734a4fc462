// Chungus files: round trips of every record, the untouched one-byte file, crafted and damaged files.
#include "save_fixture.h"

#include <sys/stat.h>

#include "server/sim/animal.h"
#include "server/sim/worldstartup.h"
#include "server/sim/fire.h"
#include "server/sim/throwable.h"
#include "server/world/chungusfile.h"
#include "tests/support/process.h"

#include <cmath>
#include <lz4.h>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The string is built from iterators, so zero bytes inside the data reach the file too.
void writeAll(const std::string &path, const Bytes &b) { writeFile(path, std::string(b.begin(), b.end())); }
// Turns hand-made records into file content: one bare LZ4 block with no size in front of it. The
// bound covers the worst case, and the buffer is then trimmed to the n bytes really written. Empty
// input still gives one byte, which is how a chungus without records looks on disk.
Bytes compress(const Bytes &raw) {
	Bytes out(LZ4_compressBound((int)raw.size()) + 1);
	const int n = LZ4_compress_default(reinterpret_cast<const char *>(raw.data()), reinterpret_cast<char *>(out.data()),
	                                   (int)raw.size(), (int)out.size());
	out.resize((size_t)n);
	return out;
}
// Low byte first, and everything above bit 15 is dropped: 300 becomes 0x2C, 0x01. putF relies on
// that cut when it passes its whole 32-bit value for the lower half.
void put16(Bytes &b, uint32_t v) {
	b.push_back((uint8_t)v);
	b.push_back((uint8_t)(v >> 8));
}
// Writes the bit pattern of the float, low half first, so NaN and infinity can be put into a
// record as well. 1.0f is 0x3F800000 and comes out as 00 00 80 3F.
void putF(Bytes &b, float f) {
	uint32_t v;
	memcpy(&v, &f, 4);
	put16(b, v);
	put16(b, v >> 16);
}
// Type byte 1, the three chunk indices within the chungus, then 16 × 16 × 16 cells: 4100 bytes.
// The indices are stored unmasked, so a test can pass values above 15.
Bytes chunkRecord(int cx, int cy, int cz, uint8_t fill) {
	Bytes b = {1, (uint8_t)cx, (uint8_t)cy, (uint8_t)cz};
	b.insert(b.end(), 4096, fill);
	return b;
}
// Works on its own copy, so the record passed in stays whole. An n below the size drops the tail.
Bytes cut(Bytes b, size_t n) {
	b.resize(n);
	return b;
}
// Type byte 3 with the animal's type at offset 2. The 12 leading bytes, eight floats and four
// closing zeros make 48 bytes. Only the type and position vary, since those decide whether the
// reader accepts the record.
Bytes animalRecord(uint8_t type, vec pos) {
	Bytes b = {3, 0, type, 0, 5, 6, 7, 8, 9, 0, 0, 0};
	for (float f : {pos.x, pos.y, pos.z, 0.f, 0.f, 0.f, 0.f, 0.f}) putF(b, f);
	b.insert(b.end(), 4, 0);
	return b;
}
// The first put16 yields type byte 2 and a zero byte. Eight leading bytes and six floats make 32.
// A negative amount keeps its two's complement bits, so -7 is stored as 0xFFF9.
Bytes dropRecord(uint16_t id, int16_t amount, vec pos) {
	Bytes b;
	put16(b, 2);
	put16(b, id);
	put16(b, (uint16_t)amount);
	put16(b, 0);
	for (float f : {pos.x, pos.y, pos.z, 0.f, 0.f, 0.f}) putF(b, f);
	return b;
}

// itemDropCount also covers slots that hold no entity, so the entity pointer decides what counts
// as live.
u32 liveDrops() {
	u32 n = 0;
	for (u32 i = 0; i < itemDropCount; i++) n += itemDropList[i].ent != nullptr;
	return n;
}
// Asks throwableActive for each slot, because throwableCount also spans freed slots and slots that
// never got an entity.
u32 liveThrowables() {
	u32 n = 0;
	for (u32 i = 0; i < throwableCount; i++) n += throwableActive(&throwableList[i]);
	return n;
}

constexpr int CX = 128, CY = 2, CZ = 130;
// The fractions are exact in binary, so the positions can be compared with plain equality after a
// round trip. The point is (32778.5, 532.25, 33310.75).
const vec inside = {CX * 256 + 10.5f, CY * 256 + 20.25f, CZ * 256 + 30.75f};

using ChungusFileTest = SaveTest;

// Puts at least one of each saved kind into a chungus, saves, restarts the world and compares
// field by field. Negative numbers and values above 255 are used where the field allows, so a lost
// sign or a field cut to one byte would show.
TEST_F(ChungusFileTest, EveryRecordRoundTripsInEverySavedField) {
	chungus *c = makeChungus(CX, CY, CZ);
	// The three blocks fall into three different chunks, (0, 0, 0), (12, 6, 3) and (15, 15, 15),
	// which is the chunk count expected after the load.
	chungusSetB(c, 1, 2, 3, 7);
	chungusSetB(c, 200, 100, 50, 9);
	chungusSetB(c, 255, 255, 255, 4);

	entity *de = entityNew(inside, {0, 0, 0});
	de->vel    = {0.1f, -0.2f, 0.3f};
	const u32 d = itemDropNew();
	itemDropList[d].ent = de;
	itemDropList[d].itm = {300, -7};

	animal *a     = animalNew({inside.x + 1, inside.y, inside.z}, ANIMAL_WEREBUNNY, 1);
	a->flags      = 0x35;
	a->state      = ANIMAL_S_HUNT;
	a->health     = -3;
	a->hunger     = 12;
	a->pregnancy  = 48;
	a->sleepy     = 99;
	a->age        = -100;
	a->vel        = {0.01f, 0.02f, -0.03f};
	a->rot        = {271.5f, -12.25f, 9.0f};
	a->stateTicks = -123456;
	a->target     = 77;
	// A copy, because the restart below empties the pool that a points into.
	const animal saved = *a;

	const u32 f       = fireNewSlot();
	// The z offset of 255 is the last cell of the chungus, so the fire must still be counted as
	// belonging to it.
	fireList[f]       = fire{(u16)(CX * 256 + 3), (u16)(CY * 256 + 4), (u16)(CZ * 256 + 255), -5, 300, 64, nullptr};
	const i32 t       = throwableNewSlot();
	entity *te        = entityNew({inside.x, inside.y + 5, inside.z}, {45.5f, -30.f, 0});
	te->vel           = {-0.5f, 0.5f, 0.25f};
	throwableList[t].ent     = te;
	throwableList[t].itm     = {17, 3};
	throwableList[t].counter = -2;
	throwableList[t].flags   = THROW_SPIN | THROW_BURNING;
	throwableList[t].damage  = 200;
	// A throwable slot without an entity, and one on the free list with a stale item, stay out of the file.
	throwableList[throwableNewSlot()].itm = {9, 9};
	const i32 stale                        = throwableNewSlot();
	throwableList[stale].ent               = entityNew(inside, {0, 0, 0});
	throwableList[stale].itm               = {9, 9};
	throwableFree((u32)stale);
	// Written again after the free, so the slot holds a non-empty item whatever throwableFree does
	// to it. A save that looked at the item alone would write this slot.
	throwableList[stale].itm = {9, 9};
	// A being of another chungus stays out of the file.
	animalNew({(CX + 1) * 256 + 1.f, inside.y, inside.z}, ANIMAL_BUNNY, 0);

	ASSERT_TRUE(chungusSave(c));

	// A fresh world: the file alone brings everything back.
	worldStartup(optionWorldSeed, false);
	// chungusLoad fills a chungus that already exists, so an empty one is entered into the table
	// first.
	chungus *l = makeChungus(CX, CY, CZ);
	ASSERT_TRUE(chungusLoad(l));

	EXPECT_EQ(chungusGetB(l, 1, 2, 3), 7);
	EXPECT_EQ(chungusGetB(l, 200, 100, 50), 9);
	EXPECT_EQ(chungusGetB(l, 255, 255, 255), 4);
	EXPECT_EQ(chungusChunkCount(l), 3);
	// The chunk of block (200, 100, 50): 200 / 16 = 12, 100 / 16 = 6, 50 / 16 = 3. Its origin is
	// therefore 192, 96, 48 past that of the chungus.
	const chunk *ch = l->chunks[12][6][3];
	ASSERT_NE(ch, nullptr);
	// A pristine chunk is left out of the file, so a loaded one marked pristine would be lost at
	// the next save.
	EXPECT_FALSE(ch->pristine);
	EXPECT_EQ(ch->x, CX * 256 + 192);
	EXPECT_EQ(ch->y, CY * 256 + 96);
	EXPECT_EQ(ch->z, CZ * 256 + 48);

	ASSERT_EQ(liveDrops(), 1u);
	// Slot 0 can be read directly because the restart emptied the pools and the file holds one
	// record of each being kind.
	const itemDrop &ld = itemDropList[0];
	EXPECT_EQ(ld.itm.ID, 300);
	EXPECT_EQ(ld.itm.amount, -7);
	EXPECT_EQ(ld.ent->pos.x, inside.x);
	EXPECT_EQ(ld.ent->pos.y, inside.y);
	EXPECT_EQ(ld.ent->pos.z, inside.z);
	EXPECT_EQ(ld.ent->vel.x, 0.1f);
	EXPECT_EQ(ld.ent->vel.y, -0.2f);
	EXPECT_EQ(ld.ent->vel.z, 0.3f);
	// A pointer cannot come from the file; the load has to tie the entity to the new chungus.
	EXPECT_EQ(ld.ent->curChungus, l);
	EXPECT_EQ(ld.player, -1);

	ASSERT_EQ(animalUsedCount, 1u);
	const animal &la = animalList[0];
	EXPECT_EQ(la.flags, saved.flags);
	EXPECT_EQ(la.type, saved.type);
	EXPECT_EQ(la.state, saved.state);
	EXPECT_EQ(la.health, saved.health);
	EXPECT_EQ(la.hunger, saved.hunger);
	EXPECT_EQ(la.pregnancy, saved.pregnancy);
	EXPECT_EQ(la.sleepy, saved.sleepy);
	EXPECT_EQ(la.age, saved.age);
	EXPECT_EQ(la.pos.x, saved.pos.x);
	EXPECT_EQ(la.pos.y, saved.pos.y);
	EXPECT_EQ(la.pos.z, saved.pos.z);
	EXPECT_EQ(la.vel.x, saved.vel.x);
	EXPECT_EQ(la.vel.y, saved.vel.y);
	EXPECT_EQ(la.vel.z, saved.vel.z);
	EXPECT_EQ(la.rot.x, saved.rot.x);
	EXPECT_EQ(la.rot.y, saved.rot.y);
	// The third angle was set to 9 and the target to 77 before the save. Neither is kept, so both
	// come back as zero.
	EXPECT_EQ(la.rot.z, 0.f);
	EXPECT_EQ(la.stateTicks, saved.stateTicks);
	EXPECT_EQ(la.target, 0u);

	ASSERT_EQ(fireCount, 1u);
	EXPECT_EQ(fireList[0].x, CX * 256 + 3);
	EXPECT_EQ(fireList[0].y, CY * 256 + 4);
	EXPECT_EQ(fireList[0].z, CZ * 256 + 255);
	EXPECT_EQ(fireList[0].strength, -5);
	EXPECT_EQ(fireList[0].blockDmg, 300);
	EXPECT_EQ(fireList[0].oxygen, 64);

	ASSERT_EQ(liveThrowables(), 1u);
	const throwable &lt = throwableList[0];
	EXPECT_EQ(lt.itm.ID, 17);
	EXPECT_EQ(lt.itm.amount, 3);
	EXPECT_EQ(lt.counter, -2);
	EXPECT_EQ(lt.flags, THROW_SPIN | THROW_BURNING);
	EXPECT_EQ(lt.damage, 200);
	EXPECT_EQ(lt.ent->pos.y, inside.y + 5);
	EXPECT_EQ(lt.ent->vel.x, -0.5f);
	EXPECT_EQ(lt.ent->vel.z, 0.25f);
	EXPECT_EQ(lt.ent->rot.x, 45.5f);
	EXPECT_EQ(lt.ent->rot.y, -30.f);
}

TEST_F(ChungusFileTest, UntouchedChungusWritesOneByteAndLoadingDeletesItsGeneratedAnimals) {
	chungus *c = makeChungus(CX, CY, CZ);
	chunk *ch  = chungusChunkForWrite(c, 0, 0, 0);
	// Set by hand after the write access, so that the save sees a chunk with nothing worth
	// storing.
	ch->pristine = true;   // as generation leaves it
	ASSERT_TRUE(chungusSave(c));
	// One byte is an LZ4 block of no input, so no record was written for the pristine chunk.
	EXPECT_EQ(readBytes(chunkPath(CX, CY, CZ)).size(), 1u);

	animalNew(inside, ANIMAL_BUNNY, 0);
	// 10.5 + 300 is past 256, so this animal stands in the neighbouring chungus and must outlive
	// the load. The chunk that is already there stays too.
	animalNew({inside.x + 300, inside.y, inside.z}, ANIMAL_BUNNY, 0);   // next chungus over
	ASSERT_TRUE(chungusLoad(c));
	EXPECT_EQ(animalUsedCount, 1u);
	EXPECT_EQ(chungusChunkCount(c), 1);
}

// Fills the chungus with every chunk and the being pools up to their limits, then saves and loads
// it. The chunk records alone come to 4096 × 4100 = 16793600 bytes before compression.
TEST_F(ChungusFileTest, WorstCaseFileFitsTheBuffersBothWays) {
	chungus *c = makeChungus(CX, CY, CZ);
	for (int i = 0; i < 4096; i++) {
		// The 12 bits of i are split into three indices of four bits: i = 0x123 is chunk (1, 2,
		// 3).
		chunk *ch = chungusChunkForWrite(c, i >> 8, (i >> 4) & 15, i & 15);
		ASSERT_NE(ch, nullptr);
		// The value depends on the cell and on the chunk, so cells that are shifted, or
		// neighbouring chunks that are swapped, change the hash.
		for (int j = 0; j < 4096; j++) (&ch->data[0][0][0])[j] = (uint8_t)(j * 31 + i * 7);
		ch->pristine = false;
	}
	// The mask keeps x at most 63 past the start, so all the animals stay in this chungus.
	for (u32 i = 0; i < ANIMAL_MAX; i++) animalNew({inside.x + (float)(i & 63), inside.y, inside.z}, ANIMAL_BUNNY, 0);
	// Each fire gets a cell of its own: i = 300 lies at x offset 44, y offset 1.
	for (u32 i = 0; i < FIRE_MAX; i++) fireList[fireNewSlot()] = fire{(u16)(CX * 256 + (i & 255)), (u16)(CY * 256 + (i >> 8)), (u16)(CZ * 256), 9, 0, 8, nullptr};
	// Drops and throwables draw on the same entity pool, so the drops take what THROWABLE_MAX
	// leaves and together they use it up.
	const u32 drops = ENTITY_MAX - THROWABLE_MAX;
	for (u32 i = 0; i < drops; i++) {
		const u32 d         = itemDropNew();
		itemDropList[d].ent = entityNew(inside, {0, 0, 0});
		// The + 1 keeps the ID from 0, which would make the item empty and have the reader skip
		// it.
		itemDropList[d].itm = {(u16)(i % 500 + 1), 1};
	}
	for (u32 i = 0; i < THROWABLE_MAX; i++) {
		const i32 t             = throwableNewSlot();
		throwableList[t].ent    = entityNew(inside, {0, 0, 0});
		throwableList[t].itm    = {1, 1};
	}
	ASSERT_TRUE(chungusSave(c));
	// Taken before the restart, which replaces the world that c belongs to.
	const uint64_t before = chungusHash(c);

	worldStartup(optionWorldSeed, false);
	chungus *l = makeChungus(CX, CY, CZ);
	ASSERT_TRUE(chungusLoad(l));
	EXPECT_EQ(chungusHash(l), before);
	EXPECT_EQ(animalUsedCount, ANIMAL_MAX);
	EXPECT_EQ(fireCount, FIRE_MAX);
	EXPECT_EQ(liveDrops(), drops);
	EXPECT_EQ(liveThrowables(), THROWABLE_MAX);
}

// Files written by hand: what the reader applies, skips or stops at.
TEST_F(ChungusFileTest, CraftedFilesApplyWhatFitsAndQuarantineDamage) {
	const float nan = std::nanf("");
	struct Case {
		const char *name;
		std::vector<Bytes> records;
		bool ok;          // load reports success and the file stays in place
		int chunks;       // chunks in the chungus afterwards
		u32 animals, drops;
	};
	// Two outcomes are told apart. A well-formed record with unusable content is skipped and the
	// load still succeeds; an unknown type or a short record ends the reading and fails the load,
	// yet what was applied before it stays. Masking keeps the low four bits of an index, so 0x13,
	// 0x24, 0x35 mean chunk (3, 4, 5).
	const Case cases[] = {
	    {"chunk record creates its chunk", {chunkRecord(3, 4, 5, 6)}, true, 1, 0, 0},
	    {"indices are masked", {chunkRecord(0x13, 0x24, 0x35, 6)}, true, 1, 0, 0},
	    {"unknown type stops, earlier records stay", {chunkRecord(3, 4, 5, 6), {9, 1, 2, 3}, chunkRecord(1, 1, 1, 1)}, false, 1, 0, 0},
	    {"type 0 stops", {animalRecord(1, inside), {0}}, false, 0, 1, 0},
	    {"record cut short", {animalRecord(1, inside), cut(chunkRecord(1, 1, 1, 1), 100)}, false, 0, 1, 0},
	    {"animal types outside 1..3 are skipped", {animalRecord(0, inside), animalRecord(4, inside), animalRecord(255, inside), animalRecord(2, inside)}, true, 0, 1, 0},
	    {"non-finite positions are skipped", {animalRecord(1, {nan, 1, 1}), animalRecord(1, {INFINITY, 1, 1}), dropRecord(5, 1, {1, nan, 1}), dropRecord(5, 1, inside)}, true, 0, 0, 1},
	    {"empty items are skipped", {dropRecord(0, 5, inside), dropRecord(5, 0, inside)}, true, 0, 0, 0},
	    {"empty record list", {}, true, 0, 0, 0},
	};
	for (const Case &k : cases) {
		SCOPED_TRACE(k.name);
		// Gives each case an empty folder and empty pools, so neither a quarantined file nor a
		// being from the case before is counted.
		SetUp();
		chungus *c = makeChungus(CX, CY, CZ);
		Bytes raw;
		for (const Bytes &r : k.records) raw.insert(raw.end(), r.begin(), r.end());
		const std::string path = chunkPath(CX, CY, CZ);
		writeAll(path, compress(raw));
		EXPECT_EQ(chungusLoad(c), k.ok);
		EXPECT_EQ(exists(path), k.ok);
		EXPECT_EQ(exists(path + ".bad"), !k.ok);
		EXPECT_EQ(chungusChunkCount(c), k.chunks);
		EXPECT_EQ(animalUsedCount, k.animals);
		EXPECT_EQ(liveDrops(), k.drops);
	}
}

TEST_F(ChungusFileTest, ChunkRecordInAnEmptySpotLandsAtTheChungusOriginPlusItsIndices) {
	chungus *c = makeChungus(CX, CY, CZ);
	writeAll(chunkPath(CX, CY, CZ), compress(chunkRecord(3, 4, 5, 6)));
	ASSERT_TRUE(chungusLoad(c));
	const chunk *ch = c->chunks[3][4][5];
	ASSERT_NE(ch, nullptr);
	// Each index counts 16 blocks: 3 × 16 = 48, 4 × 16 = 64, 5 × 16 = 80. The record carries
	// indices only, so the loader must work out the position and the parent link itself.
	EXPECT_EQ(ch->x, 128 * 256 + 48);
	EXPECT_EQ(ch->y, 2 * 256 + 64);
	EXPECT_EQ(ch->z, 130 * 256 + 80);
	EXPECT_EQ(ch->bl.parent, &c->bl);
	EXPECT_EQ(ch->clientsUpdated, 0u);
	EXPECT_EQ(chungusGetB(c, 48, 64, 80), 6);
}

// Truncated, bit-flipped and random files never crash; whatever the loader refuses is moved aside.
TEST_F(ChungusFileTest, DamagedFilesAreReportedAndQuarantined) {
	chungus *c = makeChungus(CX, CY, CZ);
	// The blocks are spread over many chunks, up to (234, 117, 195), and differ in value, so the
	// file is long enough to cut and flip in many places.
	for (int i = 0; i < 40; i++) chungusSetB(c, i * 6, i * 3, i * 5, (uint8_t)(i + 1));
	animalNew(inside, ANIMAL_BUNNY, 0);
	ASSERT_TRUE(chungusSave(c));
	const std::string path = chunkPath(CX, CY, CZ);
	const Bytes good       = readBytes(path);
	ASSERT_GT(good.size(), 100u);

	// The fixed seed gives the same damage in each run, so the index in the trace identifies a
	// failing file.
	std::mt19937 rng(1234);
	std::vector<Bytes> damaged;
	std::vector<bool> mustFail;
	// A cut file must always be refused. Even the single first byte is no empty chungus: its LZ4
	// token announces literals that are not there.
	for (size_t n : {(size_t)0, (size_t)1, good.size() / 3, good.size() / 2, good.size() - 1}) {
		damaged.emplace_back(good.begin(), good.begin() + (long)n);
		mustFail.push_back(true);
	}
	for (int i = 0; i < 40; i++) {
		Bytes b = good;
		b[rng() % b.size()] ^= (uint8_t)(1u << (rng() % 8));
		damaged.push_back(b);
		// A flipped bit may only change a block's value and leave a readable file, so either
		// result is accepted here; the same goes for the random bytes.
		mustFail.push_back(false);
	}
	for (int i = 0; i < 40; i++) {
		Bytes b(1 + rng() % 5000);
		for (auto &x : b) x = (uint8_t)rng();
		damaged.push_back(b);
		mustFail.push_back(false);
	}
	for (size_t i = 0; i < damaged.size(); i++) {
		SCOPED_TRACE(i);
		// Without this the next refused file would get a numbered name, and the comparison below
		// would read an older one.
		unlink((path + ".bad").c_str());
		writeAll(path, damaged[i]);
		const bool ok = chungusLoad(c);
		if (mustFail[i]) {
			EXPECT_FALSE(ok);
		}
		EXPECT_EQ(exists(path), ok);
		EXPECT_EQ(exists(path + ".bad"), !ok);
		if (!ok) {
			// The quarantined file must be the damaged one byte for byte, so moving it aside loses
			// nothing.
			EXPECT_EQ(readBytes(path + ".bad"), damaged[i]);
		}
	}
}

// A chunk record that finds the chunk pool exhausted sheds an idle chungus, which writes its own file in the
// middle of the load; the records still to be applied must not be touched by that save.
TEST_F(ChungusFileTest, SaveDuringALoadLeavesTheLoadsRecordsAlone) {
	chungus *idle = makeChungus(100, 0, 100);
	// The edits give the idle chungus something to write, with values 20 to 22 that cannot be
	// mistaken for the 40 to 42 of the file being loaded.
	for (int i = 0; i < 3; i++) chungusSetB(idle, i * 16, 0, 0, (uint8_t)(20 + i));
	// With no subscriber and an expired timer the chungus may be shed.
	idle->clientsSubscribed = 0;
	idle->freeTimer         = 0;

	Bytes raw;
	for (int i = 0; i < 3; i++) {
		const Bytes r = chunkRecord(i, 1, 2, (uint8_t)(40 + i));
		raw.insert(raw.end(), r.begin(), r.end());
	}
	chungus *c = makeChungus(CX, CY, CZ);
	writeAll(chunkPath(CX, CY, CZ), compress(raw));
	const uint32_t used = chunkCount;
	chunkCount          = CHUNK_LIST_SIZE;   // as if every record were handed out: the next chunk needs shedding
	ASSERT_TRUE(chungusLoad(c));
	chunkCount = used;
	// Shows that the shedding really took place during the load; otherwise the checks below would
	// prove nothing.
	EXPECT_EQ(world.chungi[100][0][100], nullptr);
	// Records (i, 1, 2) start at block (i × 16, 16, 32). The later ones are applied after the idle
	// chungus was saved, so a buffer shared between save and load would show here.
	for (int i = 0; i < 3; i++) EXPECT_EQ(chungusGetB(c, i * 16, 16, 32), 40 + i) << i;

	// Reads back the file written in the middle of the load, to check that save as well.
	chungus *back = makeChungus(100, 0, 100);
	ASSERT_TRUE(chungusLoad(back));
	for (int i = 0; i < 3; i++) EXPECT_EQ(chungusGetB(back, i * 16, 0, 0), 20 + i) << i;
}

TEST_F(ChungusFileTest, FailedSaveKeepsTheOldFile) {
	chungus *c = makeChungus(CX, CY, CZ);
	chungusSetB(c, 1, 1, 1, 5);
	ASSERT_TRUE(chungusSave(c));
	const std::string path = chunkPath(CX, CY, CZ);
	const Bytes old        = readBytes(path);
	// Makes the content differ from the file, so equal bytes afterwards mean that the failed save
	// left it alone.
	chungusSetB(c, 2, 2, 2, 5);
	ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0755), 0);   // the temporary file cannot be made
	EXPECT_FALSE(chungusSave(c));
	EXPECT_EQ(readBytes(path), old);
}

// Only regular files are read: a FIFO (which would block a reader for ever) or a folder in a chungus
// file's place is unreadable and moved aside like any damaged file, and the generated chungus stays.
TEST_F(ChungusFileTest, ANonRegularFileInAChungusFilesPlaceIsUnreadableAndQuarantined) {
	const std::string path = chunkPath(CX, CY, CZ);
	for (const bool fifo : {true, false}) {
		SCOPED_TRACE(fifo ? "fifo" : "folder");
		SetUp();
		chungus *c = makeChungus(CX, CY, CZ);
		// Stands for generated content, which a failed load must not wipe.
		chungusSetB(c, 1, 2, 3, 7);
		ASSERT_EQ(fifo ? mkfifo(path.c_str(), 0644) : mkdir(path.c_str(), 0755), 0);
		alarm(60);   // a blocking open ends the test rather than hanging it
		EXPECT_FALSE(chungusLoad(c));
		alarm(0);
		EXPECT_EQ(chungusGetB(c, 1, 2, 3), 7);
		struct stat st;
		// lstat looks at the entry without opening it, so the FIFO cannot block here. The type
		// being unchanged shows the entry itself was moved, not copied.
		ASSERT_EQ(lstat((path + ".bad").c_str(), &st), 0);
		EXPECT_EQ(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode), true);
		EXPECT_FALSE(exists(path));
		ASSERT_TRUE(chungusSave(c));   // the next save writes a regular file in its place
		ASSERT_EQ(lstat(path.c_str(), &st), 0);
		EXPECT_TRUE(S_ISREG(st.st_mode));
	}
}

// A FIFO under the temporary name never blocks a save: it fails, and the old file stays.
TEST_F(ChungusFileTest, AFifoInPlaceOfTheTemporaryFileFailsTheSaveAtOnce) {
	chungus *c = makeChungus(CX, CY, CZ);
	chungusSetB(c, 1, 1, 1, 5);
	ASSERT_TRUE(chungusSave(c));
	const std::string path = chunkPath(CX, CY, CZ);
	const Bytes old        = readBytes(path);
	chungusSetB(c, 2, 2, 2, 5);
	ASSERT_EQ(mkfifo((path + ".tmp").c_str(), 0644), 0);
	// Opening a FIFO for writing waits for a reader, and there is none; the alarm ends the process
	// if the save does that.
	alarm(60);
	EXPECT_FALSE(chungusSave(c));
	alarm(0);
	EXPECT_EQ(readBytes(path), old);
}

// Every quarantine keeps its own copy: a damaged file of the same chungus never replaces an earlier one.
TEST_F(ChungusFileTest, RepeatedQuarantinesAreNumbered) {
	chungus *c             = makeChungus(CX, CY, CZ);
	const std::string path = chunkPath(CX, CY, CZ);
	const char *names[]    = {".bad", ".bad1", ".bad2"};
	for (int i = 0; i < 3; i++) {
		// Length and fill both differ per round: 10 bytes of 0xA0, 11 of 0xA1, 12 of 0xA2. Each
		// copy can thus be told from the others.
		const Bytes junk(10 + i, (uint8_t)(0xA0 + i));
		writeAll(path, junk);
		EXPECT_FALSE(chungusLoad(c));
		EXPECT_FALSE(exists(path));
		// Checks the earlier copies again after each round, not just the newest.
		for (int j = 0; j <= i; j++) EXPECT_EQ(readBytes(path + names[j]), Bytes(10 + j, (uint8_t)(0xA0 + j))) << names[j];
	}
	EXPECT_FALSE(exists(path + ".bad3"));
	// A gap is filled rather than a later one replaced.
	unlink((path + ".bad1").c_str());
	writeAll(path, Bytes(3, 0xEE));
	EXPECT_FALSE(chungusLoad(c));
	EXPECT_EQ(readBytes(path + ".bad1"), Bytes(3, 0xEE));
	// Still the 12 bytes of the third round, so filling the gap at .bad1 did not touch the later
	// copy.
	EXPECT_EQ(readBytes(path + ".bad2"), Bytes(12, 0xA2));
}

}   // namespace
