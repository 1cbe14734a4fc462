// Sound effects: the embedded samples, their script constants, one-shots, positioned one-shots and loops.
#include "client/game/sfx.h"

#include <SDL_mixer.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/game/player.h"
#include "common/game/character.h"
#include "common/script/eval.h"
#include "common/script/root.h"
#include "embedded/sfx.h"

sfx sfxList[SFX_MAX];
u32 sfxCount;
u32 sfxEnable;
const float *sfxMasterVolume;

sfx *sfxBomb, *sfxChomp, *sfxFalling, *sfxHoho, *sfxHoo, *sfxHookFire, *sfxHookHit, *sfxHookReturned, *sfxHookRope,
	*sfxImpact, *sfxJet, *sfxNibble, *sfxPhaser, *sfxPock, *sfxProjectile, *sfxStep, *sfxStomp, *sfxTock, *sfxUngh,
	*sfxWind, *sfxYahoo;

namespace {
struct sfxEntry {
	const char *name;   // the file is name + ".ogg", the constant "sfx-" + name
	sfx **global;
};
// Constant order: the index of an entry is the value of its script constant.
constexpr std::array<sfxEntry, 21> sfxTable{{
	{"bomb", &sfxBomb},
	{"chomp", &sfxChomp},
	{"falling", &sfxFalling},
	{"hoho", &sfxHoho},
	{"hoo", &sfxHoo},
	{"hookFire", &sfxHookFire},
	{"hookHit", &sfxHookHit},
	{"hookReturned", &sfxHookReturned},
	{"hookRope", &sfxHookRope},
	{"impact", &sfxImpact},
	{"jet", &sfxJet},
	{"nibble", &sfxNibble},
	{"phaser", &sfxPhaser},
	{"pock", &sfxPock},
	{"projectile", &sfxProjectile},
	{"step", &sfxStep},
	{"stomp", &sfxStomp},
	{"tock", &sfxTock},
	{"ungh", &sfxUngh},
	{"wind", &sfxWind},
	{"yahoo", &sfxYahoo},
}};
}   // namespace

// trunc(128 × master × volume) held to the mixer's 0..128; a negative master volume (the setter accepts
// down to -0.1) or a NaN would otherwise reach the mixer as "query only" or as an undefined conversion.
static int sfxMixVolume(float volume) {
	const float master = sfxMasterVolume ? *sfxMasterVolume : 1.f;
	const float v      = 128.f * master * volume;
	if (!(v > 0.f)) return 0;
	if (v >= 128.f) return MIX_MAX_VOLUME;
	return static_cast<int>(v);
}

static const EmbeddedFile *sfxFindFile(const char *name) {
	char file[32];
	snprintf(file, sizeof file, "%s.ogg", name);
	for (unsigned i = 0; i < sfx_file_count; i++)
		if (strcmp(sfx_files[i].name, file) == 0) return &sfx_files[i];
	return nullptr;
}

namespace {
struct sfxReader {
	const u8 *data;
	size_t size, pos;
};
size_t sfxRead(void *dst, size_t size, size_t n, void *src) {
	sfxReader *r    = static_cast<sfxReader *>(src);
	const size_t k  = size ? std::min(size * n, r->size - r->pos) / size : 0;
	memcpy(dst, r->data + r->pos, k * size);
	r->pos += k * size;
	return k;
}
}   // namespace

// The whole effect as a chunk in the device's format. The mixer's own OGG loader is not used: with the
// device at 22,050 Hz it turns some of our 44,100 Hz recordings into empty chunks without an error.
static Mix_Chunk *sfxDecode(const void *data, u32 size) {
	int freq = 0, channels = 0;
	Uint16 format = 0;
	if (!Mix_QuerySpec(&freq, &format, &channels)) return nullptr;
	sfxReader r{static_cast<const u8 *>(data), size, 0};
	OggVorbis_File vf;
	if (ov_open_callbacks(&r, &vf, nullptr, 0, {sfxRead, nullptr, nullptr, nullptr}) != 0) return nullptr;
	const vorbis_info *vi     = ov_info(&vf, -1);
	SDL_AudioStream *stream   = vi ? SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(vi->channels),
	                                                    static_cast<int>(vi->rate), format,
	                                                    static_cast<Uint8>(channels), freq)
	                               : nullptr;
	bool ok = stream != nullptr;
	char pcm[4096];
	for (int section = 0; ok;) {
		const long n = ov_read(&vf, pcm, sizeof pcm, SDL_BYTEORDER == SDL_BIG_ENDIAN, 2, 1, &section);
		if (n == 0) break;
		if (n == OV_HOLE) continue;   // a gap in the stream: the samples after it still decode
		ok = n > 0 && SDL_AudioStreamPut(stream, pcm, static_cast<int>(n)) == 0;
	}
	ov_clear(&vf);
	Mix_Chunk *chunk = nullptr;
	if (ok && SDL_AudioStreamFlush(stream) == 0) {
		const int len = SDL_AudioStreamAvailable(stream);
		Uint8 *buf    = len > 0 ? static_cast<Uint8 *>(SDL_malloc(static_cast<size_t>(len))) : nullptr;
		if (buf && SDL_AudioStreamGet(stream, buf, len) == len) chunk = Mix_QuickLoad_RAW(buf, static_cast<Uint32>(len));
		if (chunk) chunk->allocated = 1;   // Mix_FreeChunk releases the samples with the chunk
		else SDL_free(buf);
	}
	if (stream) SDL_FreeAudioStream(stream);
	return chunk;
}

void sfxInit() {
	if (!sfxEnable) return;
	for (const sfxEntry &e : sfxTable) {
		const EmbeddedFile *f = sfxFindFile(e.name);
		char constant[32];
		snprintf(constant, sizeof constant, "sfx-%s", e.name);
		*e.global = f ? sfxNew(f->data, f->len, constant) : nullptr;
		// A missing file still takes its record, so the later constants keep their indices.
		if (!f && sfxCount < SFX_MAX) sfxList[sfxCount++] = {nullptr, -1, 0};
	}
}

sfx *sfxNew(const void *data, u32 size, const char *name) {
	if (sfxCount >= SFX_MAX) {
		fprintf(stderr, "sfxList Overflow!\n");
		return nullptr;
	}
	const u32 index = sfxCount++;
	sfx *s          = &sfxList[index];
	*s              = {nullptr, -1, 0};
	s->chunk        = sfxDecode(data, size);
	if (!s->chunk) {
		fprintf(stderr, "Couldn't load sound %s\n", name);
		return nullptr;
	}
	if (clRoot) {
		char sym[16] = {0};
		strncpy(sym, name, 15);
		lVal *cell = lDefineClosureSym(lClosureIndex(clRoot), sym);
		if (cell) cell->vList.car = lValInt(static_cast<int32_t>(index));
	}
	return s;
}

sfx *sfxByID(i64 id) {
	if (id < 0 || id >= sfxCount || !sfxList[id].chunk) return nullptr;
	return &sfxList[id];
}

// Starts a one-shot on a free channel at a mixer volume. A channel holding a loop stays the record's, so
// that sfxLoop can still find and halt it; the mixer never hands out a playing channel.
static void sfxStart(sfx *s, int mixVolume) {
	const int ch = Mix_PlayChannel(-1, s->chunk, 0);
	if (!s->looping) s->channel = ch;
	if (ch >= 0) Mix_Volume(ch, mixVolume);
}

void sfxPlay(sfx *s) {
	if (!s || !s->chunk) return;
	sfxStart(s, sfxMixVolume(1.f));
}

void sfxPlayPos(sfx *s, float volume, vec pos) {
	if (!s || !s->chunk || volume < 0.001f) return;
	// Without an own character there is no listener to be far from.
	const float d2 = player ? vecDot(vecSub(pos, player->pos), vecSub(pos, player->pos)) : 0.f;
	if (d2 > 0.f) {
		if (d2 <= 16383.9755859375f) volume *= (128.f - sqrtf(d2)) / 128.f;
		else volume *= 7.8125e-7f;
	}
	if (volume <= 0.001f) return;
	sfxStart(s, sfxMixVolume(volume));
}

void sfxLoop(sfx *s, float volume) {
	if (!s || !s->chunk) return;
	if (volume >= 0.01f) {
		if (!s->looping) {
			s->channel = Mix_PlayChannel(-1, s->chunk, -1);
			s->looping = s->channel >= 0;
		}
		if (s->looping) Mix_Volume(s->channel, sfxMixVolume(volume));
	} else if (s->looping) {
		// A channel left by a one-shot is not this record's any more: the mixer may have given it to
		// another effect since, so only a loop of our own is halted.
		Mix_HaltChannel(s->channel);
		s->channel = -1;
		s->looping = 0;
	}
}

void sfxFreeAll() {
	for (u32 i = 0; i < sfxCount; i++) {
		if (sfxList[i].chunk) Mix_FreeChunk(sfxList[i].chunk);   // halts the channels playing it
		sfxList[i] = {nullptr, -1, 0};
	}
	sfxCount = 0;
	for (const sfxEntry &e : sfxTable) *e.global = nullptr;
}
