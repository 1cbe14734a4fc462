// Chungus files. Records are written and read field by field, little-endian; the reader checks each one
// against the decoded length and skips what it cannot place, so a damaged file never reaches past a buffer.
#include "server/world/chungusfile.h"

#include "common/platform/file.h"
#include "common/game/animal.h"
#include "common/game/entity.h"
#include "common/game/profiler.h"
#include "common/game/itemdrop.h"
#include "common/game/projectile.h"
#include "common/platform/exitcode.h"
#include "server/world/bigchungus.h"
#include "server/world/chungus.h"
#include "server/world/chunk.h"
#include "server/world/savefile.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <lz4.h>
#include <sys/stat.h>
#include <unistd.h>

// Saves a chungus with the beings inside it as one compressed file, and puts both back on loading.
// A save gathers records in saveBuffer, packs them into compressedBuffer and passes them to
// saveFileWrite; a failure starts a growing wait that chungusSaveDue tests. A load reads into
// compressedBuffer, unpacks into loadBuffer and applies the records one by one over the chungus as
// it stands. Files that cannot be read, decoded or followed to their end are renamed out of the
// way. The buffers are static and shared, but a save nested in a load is fine, since
// compressedBuffer is no longer needed once records are applied.
static_assert(CHUNGUS_FILE_MAX < (size_t)LZ4_MAX_INPUT_SIZE);

// These numbers are the first byte of each record on disk, so changing one makes existing files
// unreadable.
enum : uint8_t { REC_CHUNK = 1, REC_ITEMDROP = 2, REC_ANIMAL = 3, REC_FIRE = 4, REC_THROWABLE = 5 };
// Whole record sizes, type byte included, indexed by type: a chunk is 1 + 3 + 4096 = 4100, a fire
// seven 16-bit values = 14. They must match what chungusWriteRecords emits and the loaders
// consume; entry 0 belongs to no record.
constexpr size_t REC_SIZE[6] = {0, 4100, 32, 48, 14, 44};

// The writer's two buffers, and the reader's own: a save that load shedding starts in the middle of a
// load (a chunk record that needs a chunk) must not overwrite the records still being applied.
static uint8_t *saveBuffer       = nullptr;
static uint8_t *compressedBuffer = nullptr;
static uint8_t *loadBuffer       = nullptr;
// LZ4 guarantees that its output fits this bound, so compression cannot fail for lack of room.
static const size_t COMPRESSED_MAX = (size_t)LZ4_COMPRESSBOUND(CHUNGUS_FILE_MAX);

// Allocates on first use and keeps the buffer from then on. The size matters in that first call
// alone, so all callers sharing a buffer must ask for the same one.
static uint8_t *chungusFileBuffer(uint8_t **b, size_t size) {
	if (*b == nullptr) {
		*b = static_cast<uint8_t *>(malloc(size));
		if (*b == nullptr) {
			fprintf(stderr, "Couldn't allocate a chungus file buffer, exiting!\n");
			exit(EXITCODE_NO_MEMORY);
		}
	}
	return *b;
}

// Two hex digits per coordinate keep names distinct: chungus (127, 2, 128) becomes 7F0280.chunk.
void chungusFilePath(char *buf, size_t size, const chungus *c) {
	snprintf(buf, size, "save/%s/%02X%02X%02X.chunk", optionSavegame, c->x, c->y, c->z);
}

namespace {
// Checks no bounds: the buffer handed in must be large enough for everything written.
struct writer {
	uint8_t *p;
	void u8(uint32_t v) { *p++ = (uint8_t)v; }
	// Low byte first, whatever the byte order of the machine: 0x1234 is stored as 34 12. u8 cuts
	// off the higher bits, so callers need not mask.
	void u16(uint32_t v) {
		u8(v);
		u8(v >> 8);
	}
	void u32(uint32_t v) {
		u16(v);
		u16(v >> 16);
	}
	void f32(float f) {
		// Copies the bit pattern, so the value comes back exactly, NaN included.
		uint32_t v;
		memcpy(&v, &f, 4);
		u32(v);
	}
	void vec3(vec v) {
		f32(v.x);
		f32(v.y);
		f32(v.z);
	}
};

// Checks no bounds either; chungusLoad makes sure a whole record is present before a loader gets
// the reader.
struct reader {
	const uint8_t *p;
	uint32_t u8() { return *p++; }
	uint32_t u16() {
		// The low half is read in its own statement because C++ does not fix the order in which
		// the operands of | are evaluated.
		const uint32_t lo = u8();
		return lo | u8() << 8;
	}
	uint32_t u32() {
		const uint32_t lo = u16();
		return lo | u16() << 16;
	}
	float f32() {
		const uint32_t v = u32();
		float f;
		memcpy(&f, &v, 4);
		return f;
	}
	vec vec3() {
		const float x = f32();
		const float y = f32();
		return {x, y, f32()};
	}
};
}   // namespace

static bool finite3(vec v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The chungus records the beings; every pool loop is bounded by its pool, so the buffer holds the worst case.
static size_t chungusWriteRecords(const chungus *c, uint8_t *buf) {
	writer w{buf};
	for (int cx = 0; cx < 16; cx++) {
		for (int cy = 0; cy < 16; cy++) {
			for (int cz = 0; cz < 16; cz++) {
				const chunk *ch = c->chunks[cx][cy][cz];
				// Pristine chunks are left out, and a load does not touch chunks the file lacks,
				// so those stay as they were before it.
				if (ch == nullptr || ch->pristine) continue;
				w.u8(REC_CHUNK);
				w.u8(cx);
				w.u8(cy);
				w.u8(cz);
				memcpy(w.p, &ch->data[0][0][0], 4096);
				w.p += 4096;
			}
		}
	}
	// The same test as the unload's deletion (position), so a drop is never both kept and deleted.
	for (u32 i = 0; i < itemDropCount; i++) {
		const itemDrop *d = &itemDropList[i];
		if (d->ent == nullptr || itemIsEmpty(d->itm) || !chungusHoldsPos(c, d->ent->pos)) continue;
		// Written as 16 bits, which puts the type in the first byte and a zero after it; the
		// loader skips that second byte.
		w.u16(REC_ITEMDROP);
		w.u16(d->itm.ID);
		w.u16((u16)d->itm.amount);
		w.u16(0);
		w.vec3(d->ent->pos);
		w.vec3(d->ent->vel);
	}
	for (u32 i = 0; i < animalCount; i++) {
		const animal *a = &animalList[i];
		// Type 0 marks a slot without an animal.
		if (a->type == 0 || !chungusHoldsPos(c, a->pos)) continue;
		w.u8(REC_ANIMAL);
		w.u8(a->flags);
		w.u8(a->type);
		w.u8(a->state);
		w.u8((u8)a->health);
		w.u8((u8)a->hunger);
		w.u8((u8)a->pregnancy);
		w.u8((u8)a->sleepy);
		w.u8((u8)a->age);
		// Three zero bytes bring the header to 12 bytes; chungusLoadAnimal steps over them.
		w.u8(0);
		w.u16(0);
		w.vec3(a->pos);
		w.vec3(a->vel);
		w.f32(a->rot.x);
		w.f32(a->rot.y);
		w.u32((u32)a->stateTicks);
	}
	for (u32 i = 0; i < fireCount; i++) {
		const fire *f = &fireList[i];
		// A fire has block coordinates and no entity position, so it is matched by shifting, just
		// as chungusFree does.
		if ((f->x >> 8) != c->x || (f->y >> 8) != c->y || (f->z >> 8) != c->z) continue;
		w.u16(REC_FIRE);
		w.u16(f->x);
		w.u16(f->y);
		w.u16(f->z);
		w.u16((u16)f->strength);
		w.u16((u16)f->blockDmg);
		w.u16((u16)f->oxygen);
	}
	for (u32 i = 0; i < throwableCount; i++) {
		const throwable *t = &throwableList[i];
		if (!throwableActive(t) || itemIsEmpty(t->itm) || !chungusHoldsPos(c, t->ent->pos)) continue;
		w.u8(REC_THROWABLE);
		w.u8(t->flags);
		w.u8(t->damage);
		w.u8(0);
		w.u16(t->itm.ID);
		w.u16((u16)t->itm.amount);
		w.u16((u16)t->counter);
		w.u16(0);
		w.vec3(t->ent->pos);
		w.vec3(t->ent->vel);
		w.f32(t->ent->rot.x);
		w.f32(t->ent->rot.y);
	}
	return (size_t)(w.p - buf);
}

bool chungusSave(chungus *c) {
	// Nothing to save counts as success.
	if (c == nullptr) return true;
	static const u32 pi = profGetIndex("chungusSave");
	profStart(pi);
	uint8_t *rec       = chungusFileBuffer(&saveBuffer, CHUNGUS_FILE_MAX);
	uint8_t *out       = chungusFileBuffer(&compressedBuffer, COMPRESSED_MAX);
	const size_t len   = chungusWriteRecords(c, rec);
	const int packed   = LZ4_compress_default(reinterpret_cast<const char *>(rec), reinterpret_cast<char *>(out),
	                                          (int)len, (int)COMPRESSED_MAX);
	// Taken after packing, and used both for the write and as the start of the retry wait.
	const uint64_t now = bigchungusClock();
	bool ok            = false;
	if (packed <= 0) {
		fprintf(stderr, "No Data for chungus %i:%i:%i\n", c->x, c->y, c->z);
	} else {
		char path[64];
		chungusFilePath(path, sizeof path, c);
		ok = saveFileWrite(path, out, (size_t)packed, now);
	}
	if (ok) {
		c->saveDelayMs = 0;
	} else {
		// Consecutive failures wait CHUNGUS_RETRY_FIRST_MS, then twice that, then four times,
		// until CHUNGUS_RETRY_MAX_MS caps it. One success sets the delay back to 0.
		const uint32_t grown = c->saveDelayMs * 2;
		c->saveDelayMs       = c->saveDelayMs == 0 ? CHUNGUS_RETRY_FIRST_MS
		                       : grown > CHUNGUS_RETRY_MAX_MS ? CHUNGUS_RETRY_MAX_MS
		                                                      : grown;
		c->saveRetryMs       = now + c->saveDelayMs;
	}
	profStop(pi);
	return ok;
}

// A zero delay decides first, so the old saveRetryMs left behind after a success has no effect.
bool chungusSaveDue(const chungus *c, uint64_t now) { return c->saveDelayMs == 0 || now >= c->saveRetryMs; }

// Keeps a damaged file out of the way of the next save, which would otherwise replace it.
static void chungusQuarantine(const char *path, const char *why) {
	// "<name>.bad", then "<name>.bad1", "<name>.bad2", ...: an earlier quarantined file is never replaced.
	char bad[80];
	snprintf(bad, sizeof bad, "%s.bad", path);
	struct stat st;
	// lstat also sees a symlink whose target is missing, so such a name counts as taken.
	for (unsigned i = 1; lstat(bad, &st) == 0 && i < 100000; i++) snprintf(bad, sizeof bad, "%s.bad%u", path, i);
	// The loop may also end at its limit with the last name still in use, and rename would then
	// replace that file.
	const bool taken = lstat(bad, &st) == 0;
	if (!taken && rename(path, bad) == 0) {
		fprintf(stderr, "Chungus file %s %s, moved to %s\n", path, why, bad);
	} else {
		// The last lstat succeeded and so left no meaningful errno for the message.
		if (taken) errno = EEXIST;
		fprintf(stderr, "Chungus file %s %s and could not be moved aside: %s\n", path, why, strerror(errno));
	}
}

// The file's bytes into compressedBuffer; -1 when it is missing, -2 when it exists but cannot be read.
static long chungusReadFile(const chungus *c, const char *path) {
	// O_NONBLOCK: a FIFO of that name must not hang the start-up in open(); regular files ignore it.
	const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	// A missing file is the normal case of a chungus never saved. Other errors mean something is
	// there, and the caller then moves it aside.
	if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? -1 : -2;
	struct stat st;
	// open also succeeds on a directory or a FIFO, so the type is checked on the descriptor before
	// reading.
	if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
		close(fd);
		fprintf(stderr, "Error reading chungus %i:%i:%i: not a regular file\n", c->x, c->y, c->z);
		return -2;
	}
	uint8_t *buf = chungusFileBuffer(&compressedBuffer, COMPRESSED_MAX);
	size_t got   = 0;
	bool ok      = true;
	for (;;) {
		// A file that fills the buffer exactly is still accepted, provided the extra read finds
		// its end.
		if (got == COMPRESSED_MAX) {
			// One byte more than any file we write could hold means the file is not ours.
			uint8_t extra;
			ok = read(fd, &extra, 1) == 0;
			break;
		}
		const ssize_t r = read(fd, buf + got, COMPRESSED_MAX - got);
		// A signal may interrupt the read before any data arrives; that is no error, and the same
		// read is tried again.
		if (r < 0 && errno == EINTR) continue;
		if (r < 0) ok = false;
		if (r <= 0) break;
		got += (size_t)r;
	}
	close(fd);
	if (!ok) {
		fprintf(stderr, "Error reading chungus %i:%i:%i\n", c->x, c->y, c->z);
		return -2;
	}
	return (long)got;
}

static chunk *chungusLoadChunk(chungus *c, reader &r) {
	// The masks keep the indices within 0..15 whatever the file holds.
	const int cx = (int)(r.u8() & 15), cy = (int)(r.u8() & 15), cz = (int)(r.u8() & 15);
	chunk *ch    = chungusChunkForWrite(c, cx, cy, cz);
	if (ch != nullptr) {
		memcpy(&ch->data[0][0][0], r.p, 4096);
		ch->clientsUpdated = 0;
		// A save rewrites the whole file, so a loaded chunk must count as changed or it would be
		// missing from the next one.
		ch->pristine       = false;
	}
	r.p += 4096;
	return ch;
}

static bool chungusLoadItemDrop(reader &r) {
	r.u8();   // the rest of the 16-bit type
	const item itm = {(u16)r.u16(), (i16)r.u16()};
	r.u16();
	const vec pos = r.vec3();
	const vec vel = r.vec3();
	// All checks that depend on the record come before entityNew, so a refused record has nothing
	// to give back.
	if (itemIsEmpty(itm) || !finite3(pos) || !finite3(vel)) return false;
	if (chungusRecords.itemDropNew == nullptr) return false;
	entity *e = entityNew(pos, vec{0, 0, 0});
	if (e == nullptr) return false;
	e->vel = vel;
	// The position comes from the file and is used as a table index, so curChungus is set just for
	// positions inside the world.
	if (pos.x >= 0 && pos.x < 65536 && pos.y >= 0 && pos.y < 32768 && pos.z >= 0 && pos.z < 65536) {
		e->curChungus = world.chungi[(int)pos.x >> 8][(int)pos.y >> 8][(int)pos.z >> 8];
	}
	const u32 i             = chungusRecords.itemDropNew();
	itemDropList[i].ent       = e;
	itemDropList[i].itm       = itm;
	itemDropList[i].player    = -1;
	itemDropList[i].fireIndex = 0;
	itemDropList[i].burnTicks = 0;
	return true;
}

static bool chungusLoadAnimal(reader &r) {
	const u8 flags = (u8)r.u8(), type = (u8)r.u8(), state = (u8)r.u8();
	const i8 health = (i8)r.u8(), hunger = (i8)r.u8(), pregnancy = (i8)r.u8(), sleepy = (i8)r.u8(), age = (i8)r.u8();
	r.p += 3;
	const vec pos     = r.vec3();
	const vec vel     = r.vec3();
	const float yaw   = r.f32();
	const float pitch = r.f32();
	const i32 ticks   = (i32)r.u32();
	// Tested before animalNew, so no slot is taken for a type outside the known range.
	if (type < ANIMAL_BUNNY || type > ANIMAL_WEREBUNNY) return false;
	if (!finite3(pos) || !finite3(vel) || !std::isfinite(yaw) || !std::isfinite(pitch)) return false;
	animal *a = chungusRecords.animalNew ? chungusRecords.animalNew(pos, type, 0) : nullptr;
	if (a == nullptr) return false;
	// The saved values replace whatever animalNew set up for a newborn of this type.
	a->flags      = flags;
	a->type       = type;
	a->state      = state;
	a->health     = health;
	a->hunger     = hunger;
	a->pregnancy  = pregnancy;
	a->sleepy     = sleepy;
	a->age        = age;
	a->pos        = pos;
	a->vel        = vel;
	a->rot        = {yaw, pitch, 0};
	a->stateTicks = ticks;
	// The target is not part of the record, so the animal starts without the one it had.
	a->target     = 0;
	return true;
}

static bool chungusLoadFire(reader &r) {
	r.u8();
	const u16 x = (u16)r.u16(), y = (u16)r.u16(), z = (u16)r.u16();
	const i16 strength = (i16)r.u16(), blockDmg = (i16)r.u16(), oxygen = (i16)r.u16();
	if (chungusRecords.fireNewSlot == nullptr) return false;
	const u32 i = chungusRecords.fireNewSlot();
	fire *f     = &fireList[i];
	f->x        = x;
	f->y        = y;
	f->z        = z;
	f->strength = strength;
	f->blockDmg = blockDmg;
	f->oxygen   = oxygen;
	// Announced after the fields are filled in, because the hook receives nothing but the index.
	if (chungusRecords.fireSendUpdate) chungusRecords.fireSendUpdate(i);
	f->bl = beingListUpdate(f->bl, beingNew(BEING_FIRE, i));
	return true;
}

static bool chungusLoadThrowable(reader &r) {
	const u8 flags = (u8)r.u8(), damage = (u8)r.u8();
	r.u8();
	const item itm    = {(u16)r.u16(), (i16)r.u16()};
	const i16 counter = (i16)r.u16();
	r.u16();
	const vec pos     = r.vec3();
	const vec vel     = r.vec3();
	const float yaw   = r.f32();
	const float pitch = r.f32();
	if (itemIsEmpty(itm) || !finite3(pos) || !finite3(vel) || !std::isfinite(yaw) || !std::isfinite(pitch)) return false;
	entity *e = entityNew(pos, vec{yaw, pitch, 0});
	if (e == nullptr) return false;
	// A missing hook is treated like a full pool.
	const i32 i = chungusRecords.throwableNewSlot ? chungusRecords.throwableNewSlot() : -1;
	if (i < 0) {
		// The entity was made before the slot was known, so it has to be released here or it would
		// leak.
		entityFree(e);
		return false;
	}
	e->vel         = vel;
	throwable *t   = &throwableList[i];
	t->ent         = e;
	t->itm         = itm;
	t->counter     = counter;
	t->flags       = flags;
	t->damage      = damage;
	// Who threw it is not stored in the record.
	t->thrower     = 0;
	return true;
}

// True means the file was applied or there was none; false means it was found unusable and
// chungusQuarantine was called. Records that could not be placed are counted and logged but do not
// make the result false.
bool chungusLoad(chungus *c) {
	if (c == nullptr) return true;
	char path[64];
	chungusFilePath(path, sizeof path, c);
	const long packed = chungusReadFile(c, path);
	if (packed == -1) return true;
	if (packed == -2) {
		chungusQuarantine(path, "could not be read");
		return false;
	}
	uint8_t *rec  = chungusFileBuffer(&loadBuffer, CHUNGUS_FILE_MAX);
	// An empty file is treated as undecodable. A length of 0 after decoding is valid and simply
	// holds no records.
	const int len = packed == 0 ? -1
	                            : LZ4_decompress_safe(reinterpret_cast<const char *>(compressedBuffer),
	                                                  reinterpret_cast<char *>(rec), (int)packed, (int)CHUNGUS_FILE_MAX);
	if (len < 0) {
		// The generated chungus stays as it is, animals included: nothing of the file can be trusted.
		chungusQuarantine(path, "does not decode");
		return false;
	}
	// The file carries its own animals, so those already in the chungus must go or both sets would
	// live there. This waits until decoding has succeeded, which leaves the chungus untouched by a
	// bad file.
	if (chungusRecords.animalDelChungus) chungusRecords.animalDelChungus(c);

	const uint8_t *end = rec + len;
	reader r{rec};
	u32 skipped    = 0;
	const char *why = nullptr;
	while (r.p < end) {
		const uint8_t type = *r.p;
		// The size of an unknown record is unknown too, so the next one cannot be found and
		// reading stops. Records applied so far remain.
		if (type == 0 || type > REC_THROWABLE) {
			fprintf(stderr, "Unknown type[%u] found in %i:%i:%i savestate\n", type, c->x, c->y, c->z);
			why = "holds an unknown record";
			break;
		}
		// Compares against the bytes left, type byte included; this is what lets the loaders read
		// without checks of their own.
		if ((size_t)(end - r.p) < REC_SIZE[type]) {
			fprintf(stderr, "Record of type %u cut short in %i:%i:%i savestate\n", type, c->x, c->y, c->z);
			why = "ends in the middle of a record";
			break;
		}
		// The next record's place comes from the size table, not from how far a loader read, so
		// one that gives up early does not shift the rest.
		const uint8_t *next = r.p + REC_SIZE[type];
		r.p++;
		bool placed = true;
		switch (type) {
		case REC_CHUNK: placed = chungusLoadChunk(c, r) != nullptr; break;
		case REC_ITEMDROP: placed = chungusLoadItemDrop(r); break;
		case REC_ANIMAL: placed = chungusLoadAnimal(r); break;
		case REC_FIRE: placed = chungusLoadFire(r); break;
		case REC_THROWABLE: placed = chungusLoadThrowable(r); break;
		}
		skipped += !placed;
		r.p = next;
	}
	if (skipped > 0) fprintf(stderr, "Skipped %u records of chungus %i:%i:%i\n", skipped, c->x, c->y, c->z);
	if (why != nullptr) {
		chungusQuarantine(path, why);
		return false;
	}
	return true;
}
