// Character drawing: poses of the body, the held item, the shades and the glider, composed on the view.
#include "client/render/chardraw.h"

#include <cmath>
#include <cstring>

#include "client/game/player.h"
#include "client/render/frame.h"
#include "client/render/gl.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/meshobj.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "common/game/block.h"
#include "common/game/blockid.h"
#include "client/game/action.h"
#include "common/game/character.h"
#include "common/game/item.h"

static vec losBlock(const character *c, int mode) {
	const blockPos b = characterLOSBlock(c, mode);
	return vecNew((float)b.x, (float)b.y, (float)b.z);
}
vec (*characterDrawLOSBlock)(const character *c, int mode) = losBlock;

static u64 ticks   = 0;   // glider draws, the phase of its sway
static u32 counter = 0;   // highlight frames, the phase of its pulse
static constexpr float PI = 3.14159265358979f;

void characterDrawReset() {
	ticks   = 0;
	counter = 0;
}

// q rising over the first 70 % of the animation and falling back over the rest.
static float strikeCurve(float r) { return r < 0.7f ? r / 0.7f : (1.f - r) / 0.3f; }
static float swingCurve(float r) { return 1.f - fabsf(1.f - 2.f * r); }

itemPose characterItemPose(u32 index, i32 left, i32 max) {
	itemPose p{0, 0, -0.3f, 0, 0, 1};
	// Animation 5 has no idle case of its own; a length of 0 would divide by zero.
	if (left <= 0 || max <= 0) return p;
	// The fraction still to go, so it runs from 1 down to 0: the default strike climbs while r
	// falls to 0.7 and sinks over the rest. With 150 of 200 left, r is 0.75 and q is 0.25 / 0.3,
	// about 0.83.
	const float r = (float)left / (float)max;
	float q;
	switch (index) {
	case 1:
		q = swingCurve(r);
		p = {0, 0, -0.3f + 0.3f * q, 10 * q, 45 * q, 1};
		break;
	case 2:
		// In playing order q climbs until r = 0.7, holds at 1 until r = 0.5, then returns to 0 and
		// the idle pose.
		q = r < 0.5f ? 2 * r : r <= 0.7f ? 1.f : (1.f - r) / 0.3f;
		p = {-0.5f * q, -0.625f * q, -0.3f - 0.2f * q, 15 * q, -55 * q, 1};
		break;
	case 3:
		q = swingCurve(r);
		p = {0, 0, -0.3f + 0.1f * q, 3 * q, 9 * q, 1};
		break;
	// Three equal phases: the item moves aside, drops and spins while shrinking, then returns from
	// another depth. The jump of dz from -0.5 to 0.1 falls where the scale has almost reached 0.
	// Halfway, t = 0.5 gives e = 0.5, angles 50 and 100 and scale 0.5.
	case 4: {
		const float t = 1.f - r;
		if (t < 1.f / 3.f) {
			const float e = 3 * t;
			p = {-0.4f * e, 0, -0.3f - 0.2f * e, 20 * e, 40 * e, 1};
		} else if (t < 2.f / 3.f) {
			const float e = 3 * t - 1;
			p = {-0.4f, -0.2f * e, -0.5f, 60 * e + 20, 120 * e + 40, 1.f - e};
		} else {
			const float e = 3 - 3 * t;
			p = {-0.4f * e, 0, -0.3f + 0.4f * e, 20 * e, 40 * e, 1};
		}
		break;
	}
	case 5:
		// Starts at full displacement and relaxes linearly to the idle pose.
		q = r;
		p = {-0.5f * q, -0.625f * q, -0.3f - 0.2f * q, 30 * q, -70 * q, 1};
		break;
	default:   // 0, and any index above 5
		q = strikeCurve(r);
		p = {-0.2f * q, q / 3.f - q / 8.f, -0.3f - 0.5f * q, 5 * q, -20 * q, 1};
		break;
	}
	return p;
}

// matMVP = projection x view x T(x, y, z) x R(yaw, pitch).
static void placeOnView(float x, float y, float z, float yaw, float pitch) {
	// matMVP is shared and still holds the previous part's transform, so each placement starts
	// again from view and projection.
	matMul(matMVP, matView, matProjection);
	matMulTrans(x, y, z);
	matMulRotYX(matMVP, yaw, pitch);
}

// The record's last eight bytes are zero for every drawable character.
static bool characterDrawable(const character *c) {
	if (!c->mesh) return false;
	u64 tail;
	memcpy(&tail, reinterpret_cast<const u8 *>(c) + sizeof(character) - sizeof(tail), sizeof(tail));
	return tail == 0;
}

// An index past the inventory yields a default item instead of a read beyond the array.
static item heldItem(const character *c) { return c->activeItem < CHAR_INVENTORY_SLOTS ? c->inventory[c->activeItem] : item{}; }

mesh *characterHeldMesh(const character *c) {
	const item itm = heldItem(c);
	return itemIsEmpty(itm) ? nullptr : itemGetMesh(itm);
}

static void characterActiveItemDraw(const character *c) {
	mesh *m = characterHeldMesh(c);
	if (!m) return;
	const float D = (c->flags & CHAR_F_DESCEND) ? 1.f : 0.f;
	const float k = 15.f * D, J = 0.4f - 0.05f * D;
	const float cb = cosf((float)c->breathing / 512.f);
	const itemPose p = characterItemPose(c->animationIndex, c->animationTicksLeft, c->animationTicksMax);
	placeOnView(c->pos.x, c->pos.y + c->yoff, c->pos.z, k - c->rot.x, 4.f * cb - c->rot.y);
	// yoff enters twice: the hand rides on the body's offset.
	matMulTrans(J + p.dx, c->yoff - 0.2f + p.dy, p.dz);
	// Turning after the hand translation spins the item about the hand, not about the body's
	// centre.
	matMulRotYX(matMVP, p.a, p.b);
	if (p.scale != 1.f) matMulScale(p.scale);
	matMulScale(0.5f);
	shaderMatrix(sMesh);
	meshDraw(m);
}

static void characterShadesDraw(const character *c) {
	const float D = (c->flags & CHAR_F_DESCEND) ? 1.f : 0.f;
	const float s = 6.f * sinf(((float)c->breathing - 256.f) / 512.f);
	// The shades take a third of the pitch, where the body takes a sixth and the held item all of
	// it; s trails the body's breathing by 256 / 512, half a radian.
	placeOnView(c->pos.x, c->pos.y + c->yoff + s / 128.f, c->pos.z, -c->rot.x, -(c->rot.y + 30.f * D) / 3.f + s);
	matMulTrans(0.f, 0.1f, -0.2f);
	matMulScale(0.5f);
	shaderMatrix(sMesh);
	meshDraw(meshSunglasses);
}

static void characterGliderDraw(const character *c) {
	// A closed glider leaves before the counter moves, so ticks advances once per visible glider,
	// not per frame; two open ones double the pace of the shared sway.
	if (c->gliderFade < 0.01f) return;
	ticks++;
	const float t  = 0.4f * (float)ticks;
	// The sway follows the local player's unsteadiness, whoever is drawn.
	const float w  = player ? player->shake : 0.f;
	const float c2 = sinf(((float)c->breathing - 384.f) / 512.f);
	// At gliderFade 0.5 the glider is tilted by 45 and drawn at half size.
	placeOnView(c->pos.x, c->pos.y + c->yoff, c->pos.z, w * sinf(1.3f * t) - c->rot.x,
	            90.f * (1.f - c->gliderFade) - c->rot.y + 4.f * c2 - w * cosf(2.1f * t));
	matMulTrans(0.f, 0.4f, -0.2f);
	matMulScale(c->gliderFade);
	shaderMatrix(sMesh);
	meshDraw(meshGlider);
}

// The body goes first because drawPoint must be read while matMVP still holds its transform; the
// held item, shades and glider each rebuild that matrix.
static void characterDraw(character *c) {
	shadowAdd(&c->pos, 0.75f);
	const float g = sinf((float)c->breathing / 512.f);
	placeOnView(c->pos.x, c->pos.y + c->yoff + 6.f * g / 128.f, c->pos.z, -c->rot.x, -c->rot.y / 6.f + 6.f * g);
	shaderMatrix(sMesh);
	meshDraw(c->mesh);
	// The name tag's anchor: the body's local (0, 0.5, 0) in clip space, before the division by w.
	c->drawPoint = vecNew(matMVP[4] * 0.5f + matMVP[12], matMVP[5] * 0.5f + matMVP[13], matMVP[6] * 0.5f + matMVP[14]);
	shaderBrightness(sMesh, worldBrightness);
	characterActiveItemDraw(c);
	characterShadesDraw(c);
	characterGliderDraw(c);
}

void characterDrawAll() {
	shaderBind(sMesh);
	shaderBrightness(sMesh, worldBrightness);
	for (u32 i = 0; i < characterCount && i < CHARACTER_MAX; i++) {
		character *c = &characterList[i];
		if (!characterDrawable(c)) continue;
		if (c == player && !optionThirdPerson) continue;
		characterDraw(c);
	}
}

void blockTypeDraw(u8 id, const vec *pos, float alpha, i32 offset) {
	matMul(matMVP, matView, matProjection);
	matMulTrans(pos->x, pos->y, pos->z);
	if (offset) {
		gl.PolygonOffset((float)offset, (float)offset);
		gl.Enable(GL_POLYGON_OFFSET_FILL);
	}
	shaderBind(sMesh);
	shaderMatrix(sMesh);
	shaderAlpha(sMesh, alpha);
	meshDraw(blocks[id].mesh);
	// characterDrawAll does not set alpha itself, so a ghost's opacity left here could carry over
	// to the bodies.
	shaderAlpha(sMesh, 1.f);
	if (offset) {
		gl.PolygonOffset(0.f, 0.f);
		gl.Disable(GL_POLYGON_OFFSET_FILL);
	}
}

// One cycle takes 128 drawn highlights; a base of 0.7 moves between 0.55 and 0.85.
static float highlightPulse(float base) {
	counter++;
	return base + 0.15f * cosf((float)(counter & 127) * 2.f * PI / 128.f);
}

void characterDrawConsHighlight() {
	const character *c = player;
	if (!c || !characterDrawLOSBlock) return;
	const item itm = heldItem(c);
	if (itemIsEmpty(itm)) return;
	if (itm.ID < 256) {
		const vec t = characterDrawLOSBlock(c, 1);
		if (t.x < 0.f) return;
		// The cube mesh is centred on its origin while t is the cell's low corner, so cell 3 is
		// drawn at 3.5.
		const vec at = vecNew(t.x + 0.5f, t.y + 0.5f, t.z + 0.5f);
		blockTypeDraw((u8)itm.ID, &at, highlightPulse(0.7f), 0);
	} else if (c->flags & CHAR_F_CONS_MODE) {
		const vec t = characterDrawLOSBlock(c, 0);
		if (t.x < 0.f) return;
		const vec at = vecNew(t.x + 0.5f, t.y + 0.5f, t.z + 0.5f);
		// This cube fills the same space as the targeted block, so the offset pulls its faces
		// forward in depth; the ghost above sits in an empty cell and needs none.
		blockTypeDraw(BLOCK_MARBLE_BLOCK, &at, highlightPulse(0.5f), -4);
	}
}
