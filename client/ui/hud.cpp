// The heads-up display: everything two-dimensional that a running game shows over the world.
#include "client/ui/hud.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/game/particle.h"
#include "client/game/player.h"
#include "client/game/tick.h"
#include "client/game/world.h"
#include "client/render/chunkmesh.h"
#include "client/render/frame.h"
#include "client/render/mesh.h"
#include "client/render/textmesh.h"
#include "client/ui/widget.h"
#include "common/game/animal.h"
#include "common/game/character.h"
#include "common/game/item.h"
#include "common/game/network.h"
#include "common/game/rain.h"
#include "common/game/weather.h"
#include "common/script/value.h"

#ifndef SKYVARA_VERSION
// Appends one frame of the game's overlay to a text mesh, from the colour fade at the back to the
// chat in front. hudDraw runs the parts in order, testing for a player before those that need one;
// they share the mesh's font, colour and cursor, so a part that changes these must leave what the
// next expects. World markers rely on the drawPoint that the drawing passes have already stored in
// each character and animal. Network, chat and panel state comes in through the pointers of
// hudSources.
#define SKYVARA_VERSION "unknown"
#endif

// Pointers to state kept elsewhere. Each is tested for null before it is read, so an unset one
// only leaves out its part of the display or falls back to a default.
hudSourcesT hudSources;

static u32 statusFrame = 0;   // advances the status line's dots every 16 frames

static const char *const RED = "\x1b[1;31m", *const YELLOW = "\x1b[1;33m", *const GREEN = "\x1b[1;32m",
                         *const WHITE = "\x1b[1;37m";
// Cells in one row of the sprite sheet: 27 is empty, 28 to 30 are one to three quarters and 31 is
// full, so a partly filled heart is 27 plus its points.
static constexpr u32 HEART_ROW = 31, HEART_EMPTY = 27, HEART_FULL = 31;

u32 getOverlayColor() {
	const u32 src = overlayColorAnimSrc, dst = overlayColorAnimDst;
	const u64 start = overlayColorAnimStart, end = overlayColorAnimEnd;
	// A fade without length (or one ending before it starts) is over: dividing by it would be undefined.
	if (end <= start) return dst;
	const u64 now  = tickNowMs();
	// Clamped at both ends before subtracting, because the times are unsigned and a clock still
	// before the start would wrap to a huge value.
	const double x = now <= start ? 0.0 : now >= end ? 1.0 : (double)(now - start) / (double)(end - start);
	if (x < 0.01) return src;
	// The weight below stops at 252 of 256 and would never quite reach the target, so the last
	// hundredth returns it exactly.
	if (x > 0.99) return dst;
	const u32 f = (u32)(255.0 * x);
	u32 out     = 0;
	for (int b = 0; b < 32; b += 8) {
		const u32 s = (src >> b) & 0xff, d = (dst >> b) & 0xff;
		// The weights add up to 256, so a channel equal in both colours stays unchanged. Halfway,
		// f is 127, and a channel going from 0 to 255 gives 255 * 127 >> 8 = 126.
		out |= (((s * (256 - f) + d * f) >> 8) & 0xff) << b;
	}
	return out;
}

static void heart(textMesh *m, u32 cell, int x, int y, int size, u32 colour) {
	textMeshBox(m, x, y, size, size, (float)cell / 32.f, (float)HEART_ROW / 32.f, colour);
}

// Five hearts of four points each. The one in which hp ends is drawn half as large again: with hp
// 10 two hearts are full, and the third uses cell 28 + 9 % 4 = 29, two quarters. Above 20 all five
// are plain full ones and none pulses.
void drawSingleHealthbar(textMesh *m, int hp, int x, int y, int size, bool pulse) {
	if (hp < 0) hp = 0;   // the heart cells begin at "empty"; below it lie other pictures
	const int g = size / 4, big = size * 3 / 2;
	const int ends = (hp - 1) / 4;   // the heart in which hp ends (truncated toward zero)
	for (int i = 0; i < 5; i++) {
		if (4 * i + 4 < hp) {
			heart(m, HEART_FULL, x, y, size, 0xfffffffe);
			x += size + g;
		} else if (i == ends) {
			if (pulse) {
				const i64 k  = (i64)(uiClockMs() / 16);
				// A fading copy of the heart grows out of it every 128 steps of 16 ms, about two
				// seconds: opacity falls from 254 by 2 a step while the margin o widens from 1 to
				// 16 pixels.
				const u32 a  = (u32)(-2 * k) & 0xff;
				const int o  = 16 - (int)(((u64)(-k) & 127) / 8);
				textMeshBox(m, x - o, y - g - o, big + 2 * o, big + 2 * o, HEART_FULL / 32.f, HEART_ROW / 32.f,
				            0x00ffffff | a << 24);
			}
			// With hp 0 the remainder is -1, which selects cell 27, the empty heart. Raising it by
			// g centres it on the row, as it is 2 * g taller than the others.
			heart(m, (u32)(28 + (hp - 1) % 4), x, y - g, big, 0xfffffffe);
			x += size + 2 * g;
		} else {
			heart(m, HEART_EMPTY, x, y, size, 0xfffffffe);
			x += size + g;
		}
	}
}

// Shows at most one message, the first whose condition holds, so connecting hides loading, and
// loading hides respawning.
static void statusLine(textMesh *m, int w, int h) {
	const int y = h / 2 + 32, extra = (int)((statusFrame / 16) % 4);
	statusFrame++;
	if (recvBytesCurrentSession == 0) {
		// The precision cuts the string after its 20 letters and blanks plus 0 to 3 dots; the
		// loading text does the same from 13.
		textMeshPrintfPS(m, w / 2 - 160, y, 2, "%.*s", 20 + extra, "Connecting to server...");
	} else if (!playerChunkActive) {
		textMeshPrintfPS(m, w / 2 - 128, y, 2, "%.*s", 13 + extra, "Loading World...");
	} else if (player && (player->flags & CHAR_F_UNSPAWNED)) {
		textMeshPrintfPS(m, w / 2 - 128, y, 2, "Respawning...");
	} else if (hudSources.goodbyeSent && *hudSources.goodbyeSent) {
		textMeshPrintfPS(m, w / 2 - 128, y, 2, "Closing . . .");
	}
}

// x is the right edge, or the middle when centred. The colour is put back afterwards, but the mesh
// keeps the new size and position. Text goes through "%s", so a percent sign in a player's name is
// not taken as a format.
static void alignedText(textMesh *m, int x, int y, int size, u32 colour, bool centre, const char *text) {
	const u32 fg = m->fgc;
	m->fgc       = colour;
	m->size      = size;
	m->sx        = x;
	m->sy        = y;
	if (centre) textMeshPrintfAlignCenter(m, "%s", text);
	else textMeshPrintfAlignRight(m, "%s", text);
	m->fgc = fg;
}

// The first block the hook would meet on its flight, or false within its range.
static bool hookTarget(const character *c, vec *hit) {
	if (!world) return false;
	const item hk  = c->equipment[1];
	// Range is 256 with a hook in equipment slot 1 and 64 without.
	const float R  = hk.ID == ITEM_HOOK && hk.amount != 0 ? 256.f : 64.f;
	vec p          = vecAdd(c->pos, vecNew(0.f, 1.f, 0.f));
	vec step       = vecAdd(vecMulS(vecDegToVec(c->rot.x, c->rot.y), 1.3f), c->vel);
	// The step limit ends a flight that hardly moves, for instance when the character's velocity
	// cancels the throw, and so never leaves the range.
	for (int i = 0; i < 1024; i++) {
		p = vecAdd(p, step);
		step.y -= 0.0005f;
		if (vecMag(vecSub(p, c->pos)) > R) return false;
		// A point outside the world is passed over and does not end the search, since the path may
		// come back in. Written as a negation, the test also catches NaN before the conversion to
		// int.
		if (!(p.x >= 0.f && p.y >= 0.f && p.z >= 0.f && p.x < 65536.f && p.y < 65536.f && p.z < 65536.f)) continue;
		if (worldGetB((int)p.x, (int)p.y, (int)p.z)) {
			*hit = p;
			return true;
		}
	}
	return false;
}

// Needs a player, which hudDraw checks. The number is the distance from the character's position,
// not from the raised point where the flight starts.
static void hookIndicator(textMesh *m, int w, int h) {
	vec hit;
	if (!hookTarget(player, &hit)) return;
	textMeshItemSprite(m, w / 2 + 8, h / 2 + 8, 32, ITEM_HOOK);
	textMeshPrintfPS(m, w / 2 + 40, h / 2 + 16, 2, "%.1f", vecMag(vecSub(hit, player->pos)));
}

static void frameRate(textMesh *m, int w) {
	const float rate = (float)(screenRefreshRate > 0 ? screenRefreshRate : 60);
	// At 60 Hz: red below 20, yellow below 30, green from 59 and white between. An unknown refresh
	// rate counts as 60.
	const char *c    = curFPS < rate / 3.f ? RED : curFPS < rate / 2.f ? YELLOW : curFPS >= rate - 1.f ? GREEN : WHITE;
	textMeshPrintfPS(m, w - 112, 32, 2, "FPS %s%3.0f\n", c, curFPS);
	// The escape in the text has changed the mesh's colour, so white is restored for what follows.
	m->fgc = TEXT_MESH_WHITE;
}

// A point the drawing passes wrote in clip space, on the window; false behind the camera or far off it, where
// the division or the 16-bit vertices would go wrong.
static bool screenPoint(vec p, int w, int h, float *X, float *Y) {
	// The negated test turns away NaN as well as points at or behind the camera. Past it, x / z
	// from -1 to 1 spans the width, and y is flipped because rows count downwards.
	if (!(p.z > 0.f)) return false;
	*X = (float)w / 2.f * (p.x / p.z + 1.f);
	*Y = (float)h * (1.f - (p.y / p.z + 1.f) / 2.f);
	return std::isfinite(*X) && std::isfinite(*Y) && fabsf(*X) < 8192.f && fabsf(*Y) < 8192.f;
}

// Each slot has a fixed row at the right edge, 42 pixels apart, so names do not move when others
// join or leave. The marker over the world is added only if the player's point falls on or near
// the window.
static void otherPlayers(textMesh *m, int w, int h) {
	for (int slot = 0; slot < (int)PLAYER_SLOTS; slot++) {
		const character *c = playerList[slot];
		if (slot == playerID || !c || c == player) continue;
		const int y      = 64 + 42 * slot;
		const char *name = hudSources.playerNames ? hudSources.playerNames[slot] : "";
		char n[32];
		snprintf(n, sizeof n, "%.31s", name);
		alignedText(m, w, y, 2, TEXT_MESH_WHITE, false, n);
		drawSingleHealthbar(m, c->hp, w - 96, y + 22, 14, false);
		float X, Y;
		if (!screenPoint(c->drawPoint, w, h, &X, &Y)) continue;
		const float z = c->drawPoint.z;
		// The cross is invisible up to distance 32 and gains opacity one for one to full at 287,
		// so z = 132 gives 100. The name and hearts beside it do not fade.
		const u32 a   = z < 32.f ? 0 : z <= 287.f ? (u32)(z - 32.f) : 0xff;
		const u32 col = 0x00b0d0 | a << 24;
		const int x = (int)X, yy = (int)Y;
		textMeshAddGlyph(m, x, yy - 16, 2, '|', col, 0);
		textMeshAddGlyph(m, x, yy + 16, 2, '|', col, 0);
		textMeshAddGlyph(m, x - 16, yy, 2, '-', col, 0);
		textMeshAddGlyph(m, x + 16, yy, 2, '-', col, 0);
		const u32 fg = m->fgc;
		m->fgc       = 0xff00c0e0;
		textMeshPrintfPS(m, x + 16, yy - 16, 1, "%s", n);
		m->fgc = fg;
		drawSingleHealthbar(m, c->hp, x + 16, yy - 4, 8, true);
	}
}

static void pingWarnings(textMesh *m, int w, int h) {
	// A time of 0 means no ping has come yet, and no warning is shown.
	if (!hudSources.lastPing || *hudSources.lastPing == 0) return;
	const u64 now = uiClockMs(), last = *hudSources.lastPing;
	// A ping stamped later than this clock reading counts as 0 ms ago; the unsigned difference
	// would otherwise wrap and raise the critical warning.
	const u64 since = now > last ? now - last : 0;
	if (since > 30000) alignedText(m, w / 2, h / 2 - h / 8, 4, 0xff1f41f2, true, "Critically High Ping!!!");
	else if (since > 3000) alignedText(m, w / 2, h / 2 - h / 4, 2, 0xff19e7d9, true, "High Ping!");
}

// Tests from the top down, so callers pass red above yellow above green. For latency with 400, 200
// and 50, a value of 200 is yellow, 120 white and 50 green.
static const char *valueColour(u64 v, u64 red, u64 yellow, u64 green) {
	if (v >= red) return RED;
	if (v >= yellow) return YELLOW;
	if (v <= green) return GREEN;
	return WHITE;
}

// Low values are the bad ones here, whereas ageColour below runs the other way and turns red from
// 78.
static const char *needColour(int v) { return v <= 16 ? RED : v <= 32 ? YELLOW : v <= 47 ? WHITE : GREEN; }
static const char *ageColour(int v) { return v <= 48 ? GREEN : v <= 63 ? WHITE : v <= 77 ? YELLOW : RED; }

static void debugLines(textMesh *m, int x, int y, u64 tris, u64 calls) {
	const u32 t = gameTime & 0xFFFFF;
	// The clock divides a day of 2^20 ticks into 24 hours of 43690 and minutes of 728: t = 524288
	// gives hour 12 and 720 % 60 = 0, shown as 12:00.
	textMeshPrintfPS(m, x, y, 4, "%2u:%02u", t / 43690, (t / 728) % 60);
	m->sx   = x;
	m->sy   = y + 40;
	m->size = 2;
	// Prints at the mesh's running position, each text ending in a newline, then resets the colour
	// so that a value's escape does not tint the next label.
	const auto line = [m](auto... args) {
		textMeshPrintf(m, args...);
		m->fgc = TEXT_MESH_WHITE;
	};
	line("Active Tris.: %s%s\n", valueColour(tris, 2097152, 524288, 262144), getHumanReadableSize(tris));
	line("Draw calls  : %s%s\n", valueColour(calls, 32768, 16384, 256), getHumanReadableSize(calls));
	line("Particles   : %s%s\n", valueColour(particleCount, 65536, 32768, 16384), getHumanReadableSize(particleCount));
	line("Sparticles  : %s%s\n", valueColour(sparticleCount, 32768, 16384, 8192), getHumanReadableSize(sparticleCount));
	line("RainDrops   : %s%s\n", valueColour(rainCount, 65536, 32768, 16384), getHumanReadableSize(rainCount));
	line("Chunks gener: %2i\n", (int)chunksGeneratedThisFrame);
	line("ActiveChunks: %s\n", getHumanReadableSize(chunkCount));
	line("FreeChunks  : %2i\n", (int)chunkFreeCount);
	line("ActiveChungi: %2i\n", (int)chungusCount);
	line("GarbageRuns : %u\n", (unsigned)lGCRuns);
	const u64 latency = hudSources.lastLatency ? *hudSources.lastLatency : 0;
	line("Latency     : %s%u\n", valueColour(latency, 400, 200, 50), (unsigned)latency);
	line("WorstFrame  : %s%u\n", valueColour(worstFrame, 60, 20, 18), (unsigned)worstFrame);
	// Clamped to 0.3 to 1 when printed. At t = 0 the curve is about -1.6 and shows 0.3; at 12:00
	// it is about 1.8 and shows 1. Both ends of the day lie under the floor, so the value does not
	// jump at midnight.
	const double b = 2.0 * cos(2.0 * 3.14159265358979323846 * ((double)t / 1572864.0 + 0.6));
	line("Brightness  : %f\n", b < 0.3 ? 0.3 : b > 1.0 ? 1.0 : b);
}

// Indexed by an animal's state, so the order matters; animalDetails checks against the count of
// nine and shows "Chill" for a state beyond it.
static const char *const ANIMAL_STATES[] = {"Chill", "Flee", "Heat", "Sleep", "Play", "Food Search", "Eat", "Fight", "Hunt"};

static void animalHearts(textMesh *m, const animal &a, int x, int y) {
	const int hp = a.health, n = animalGetMaxHealth(a.type) / 4;
	// Without health no heart matches -1 and all are drawn small and empty, unlike the player's
	// bar, which keeps a large empty heart at zero.
	const int ends = hp > 0 ? (hp - 1) / 4 : -1;
	for (int i = 0; i < n; i++) {
		if (4 * i + 4 < hp) {
			heart(m, HEART_FULL, x, y, 8, 0xfffffffe);
			x += 10;
		} else if (i == ends) {
			heart(m, (u32)(28 + (hp - 1) % 4), x, y - 2, 12, 0xfffffffe);
			x += 12;
		} else {
			heart(m, HEART_EMPTY, x, y, 8, 0xfffffffe);
			x += 10;
		}
	}
}

static void animalDetails(textMesh *m, const animal &a, u32 index, int X, int Y) {
	m->fgc = TEXT_MESH_WHITE;
	textMeshPrintfPS(m, X + 16, Y - 40, 2, "%s", a.state < 9 ? ANIMAL_STATES[a.state] : "Chill");
	if (a.type >= 1 && a.type <= 3) animalHearts(m, a, X + 16, Y - 16);
	// The glyph shows the sex: 11 with the male flag, 12 without. The pregnancy line further down
	// follows the same flag.
	textMeshAddGlyph(m, X + 56, Y - 22, 2, (a.flags & ANIMAL_F_MALE) ? 11 : 12, m->fgc, 0);
	textMeshPrintfPS(m, X - 48, Y - 40, 2, "%i", (int)index);
	const float d = player ? vecMag(vecSub(a.pos, player->pos)) : 0.f;
	textMeshPrintfPS(m, X - 48, Y - 24, 2, "%.1f", d);
	m->fgc = 0xffa89daf;
	textMeshPrintfPS(m, X + 16, Y, 1, "Hunger: %s%i%s", needColour(a.hunger), a.hunger, "\x1b[0;37m");
	textMeshPrintfPS(m, X + 16, Y + 8, 1, "Sleepy: %s%i%s", needColour(a.sleepy), a.sleepy, "\x1b[0;37m");
	textMeshPrintfPS(m, X + 16, Y + 16, 1, "Age:    %s%i%s", ageColour(a.age), a.age, "\x1b[0;37m");
	if (!(a.flags & ANIMAL_F_MALE)) textMeshPrintfPS(m, X + 16, Y + 24, 1, "Pregn.: %i", a.pregnancy);
	m->fgc = TEXT_MESH_WHITE;
}

static void animalOverlay(textMesh *m, int w, int h) {
	int nearby = 0;
	for (u32 i = 0; i < animalCount && i < ANIMAL_MAX; i++) {
		const animal &a = animalList[i];
		// Type 0 marks an unused entry. The upper limit keeps the icon's column, 32 minus the
		// type, between 1 and 31.
		if (!a.type || a.type >= 32) continue;
		const float z = a.drawPoint.z;
		float X, Y;
		if (z > 512.f || !screenPoint(a.drawPoint, w, h, &X, &Y)) continue;
		if (X < 0.f || Y < 0.f || X >= (float)w || Y >= (float)h) continue;
		// Icons are invisible up to distance 32, then fade in to half opacity at 160 and stay
		// there up to 512.
		const u32 alpha = z < 32.f ? 0 : z <= 160.f ? (u32)(z - 32.f) : 0x80;
		textMeshBox(m, (int)X - 16, (int)Y - 16, 32, 32, (float)(32 - a.type) / 32.f, 30.f / 32.f, 0x00ffffff | alpha << 24);
		// Farther than 96 only the icon is drawn. The 64th animal with details ends the whole
		// loop, so later entries get no icon either.
		if (z > 96.f) continue;
		animalDetails(m, a, i, (int)X, (int)Y);
		if (++nearby >= 64) break;
	}
}

static void ammunition(textMesh *m, int w, int h) {
	if (player->activeItem >= CHAR_INVENTORY_SLOTS) return;
	const item a = player->inventory[player->activeItem];
	u16 counted  = 0;
	// An id below ITEM_ID_FIRST is counted as itself, a higher one through the ammunition it uses.
	// An empty hand, or an item without ammunition, shows nothing.
	if (a.ID > 0 && a.ID < ITEM_ID_FIRST) counted = a.ID;
	else if (a.ID < ITEM_ID_END && a.ID >= ITEM_ID_FIRST) counted = itemGetAmmunition(a.ID);
	if (!counted) return;
	int count = 0;
	for (const item &s : player->inventory)
		if (s.ID == counted) count += s.amount;
	// One row per screen class: the offset from the right edge, the second line's offset and the
	// distance from the bottom. The inventory panel's height is added, so the counter rides above
	// it.
	static const int table[4][3] = {{96, 16, 48}, {128, 21, 64}, {160, 26, 80}, {192, 32, 96}};
	const int *t   = table[uiScreenClass(w)];
	const int dx = t[0], ao = t[1], b = t[2];
	const int panel = hudSources.inventoryPanel ? hudSources.inventoryPanel->h : 0;
	const int x = w - dx, y = h - b - panel;
	m->font = 1;
	textMeshNumber(m, x, y, 2, (u32)(count > 0 ? count : 0));
	textMeshItemSprite(m, x + 32, y - 18, 64, counted);
	if (a.ID >= ITEM_ID_FIRST && itemGetStackSize(a.ID) <= 1 && itemGetMagazineSize(a.ID) != 0) {
		// The amount of a magazine item is one more than the number shown: 1 shows 0, and 7 shows
		// 6, followed by the separator and the magazine size.
		textMeshNumber(m, x - 28, y - b + ao, 2, (u32)(a.amount > 0 ? a.amount - 1 : 0));
		textMeshNumber(m, x + 36, y - b + ao, 2, itemGetMagazineSize(a.ID));
		textMeshDigit(m, x - 8, y - b + ao, 2, 10);
	}
}

// Layout rows of a chat line wrapped after perLine glyphs, as the text layout wraps it: a full row moves on
// before whatever byte comes next, and colour escapes take no room.
static int chatRows(const char *s, int perLine) {
	int rows = 1, col = 0;
	for (const char *p = s; *p;) {
		// Tested before the byte is looked at, so with perLine 10, ten glyphs take one row and an
		// eleventh starts the second, while a newline after ten counts two more rows. perLine must
		// be positive, which the callers check.
		if (col >= perLine) rows++, col = 0;
		if (*p == 27) {
			if (p[1] == '[' && p[2] == '0' && p[3] == 'm') p += 4;
			else if (p[1] == '[' && (p[2] == '0' || p[2] == '1') && p[3] == ';' && p[4] == '3' && p[5] >= '0' && p[5] <= '7' && p[6] == 'm') p += 7;
			else p++;
			continue;
		}
		if (*p == '\n') rows++, col = 0;
		else if (*p != '\r') col++;
		p++;
	}
	return rows;
}

// The chat lines wrap before the inventory panel, which would hide their ends; the log grows upward by the
// extra rows so that the newest line keeps its place at the bottom.
static void chatLines(textMesh *m, int w, int h) {
	if (!hudSources.chatLog) return;
	m->font         = 1;
	const int panel = hudSources.chatPanel ? hudSources.chatPanel->h : 0;
	const int right = (hudSources.inventoryPanel ? w - hudSources.inventoryPanel->w : w) - 8;
	int extra       = 0;
	// The first pass only adds up the extra rows, because the starting height depends on all of
	// them. Both passes must use the same sizes and perLine, or the newest line leaves its place.
	for (int i = 0; i < HUD_CHAT_LINES; i++) {
		const int size = i < 8 ? 1 : 2, perLine = (right - 24) / (8 * size);
		if (perLine > 0) extra += (chatRows(hudSources.chatLog[i], perLine) - 1) * 10 * size;
	}
	int y   = h - panel - 136 - extra;
	m->wrap = 1;
	for (int i = 0; i < HUD_CHAT_LINES; i++) {
		const int size   = i < 8 ? 1 : 2, perLine = (right - 24) / (8 * size);
		const char *line = hudSources.chatLog[i];
		// With right at 800 and size 2, perLine is 776 / 16 = 48 and the last start is 24 + 47 *
		// 16 = 776; that glyph ends at 792, inside the edge.
		m->mx            = 24 + (perLine - 1) * 8 * size;   // the last glyph of a row starts here
		if (line[0]) {
			m->fgc = TEXT_MESH_WHITE;   // a line's colour escapes colour that line only
			textMeshPrintfPS(m, 24, y, size, "%.255s", line);
			if (perLine > 0) y += (chatRows(line, perLine) - 1) * 10 * size;
		}
		// Empty lines take their height too, so the others stay at fixed places.
		y += 8 * size;
	}
	// Wrapping and its limit are switched off again, as the mesh would otherwise break later text
	// at the chat's edge.
	m->wrap = 0;
	m->mx   = -1;
	m->fgc  = TEXT_MESH_WHITE;
}

void hudDraw(textMesh *m, int w, int h) {
	const u32 overlay = getOverlayColor();
	// Drawn first, so the fade covers the world but not the display. A colour with no opacity adds
	// no box.
	if (overlay >> 24) textMeshSolidBox(m, 0, 0, w, h, overlay);
	const int cls = uiScreenClass(w);
	if (player) drawSingleHealthbar(m, player->hp, 12 + 4 * cls, 12 + 4 * cls, 24 + 8 * cls, true);
	statusLine(m, w, h);
	alignedText(m, w, 4, 2, TEXT_MESH_WHITE, false, "Skyvara " SKYVARA_VERSION);
	if (player) hookIndicator(m, w, h);
	if (player && (player->flags & CHAR_F_CONS_MODE)) {
		m->fgc = 0xfff8fff0;
		textMeshPrintfPS(m, w - 256, h - 280, 2, "CONS Mode");
	}
	frameRate(m, w);
	otherPlayers(m, w, h);
	pingWarnings(m, w, h);
	// Read and zeroed on every frame, even with the debug lines off; the counts would otherwise
	// pile up and show many frames at once when they are switched on.
	const u64 tris = vboTrisCount, calls = drawCallCount;
	vboTrisCount = drawCallCount = 0;
	if (hudSources.debugInfo && *hudSources.debugInfo) {
		m->font = 1;
		debugLines(m, 4, 48 + 16 * cls, tris, calls);
		animalOverlay(m, w, h);
	}
	if (player) ammunition(m, w, h);
	chatLines(m, w, h);
	// The parts above leave font 1 selected, so it is set back to 0 for whoever uses the mesh
	// next.
	m->font = 0;
}

// Restarts the dots and forgets every source; chat, names, ping warnings and debug lines stay away
// until hudSources is filled again.
void hudReset() {
	statusFrame = 0;
	hudSources  = {};
}
