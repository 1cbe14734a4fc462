// Entity drawing: one matrix and one draw call per entity in use that has a mesh.
#include "client/render/entitydraw.h"

#include "client/game/player.h"
#include "client/render/frame.h"
#include "client/render/matrix.h"
#include "client/render/mesh.h"
#include "client/render/shader.h"
#include "client/render/shadow.h"
#include "client/render/worlddraw.h"
#include "common/game/character.h"
#include "common/game/entity.h"

static constexpr float ENTITY_DRAW_DIST_SQ = 65536.0078125f;   // 256 blocks, squared

// yoff and the roll are the simulation's; the drawing ignores them.
static void entityDraw(const entity *e) {
	matMul(matMVP, matView, matProjection);
	matMulTrans(e->pos.x, e->pos.y, e->pos.z);
	matMulRotYX(matMVP, e->rot.x, e->rot.y);
	matMulScale(0.4f);
	shaderMatrix(sMesh);
	meshDraw(e->mesh);
	shadowAdd(&e->pos, 0.5f);
}

void entityDrawAll() {
	if (!player) return;
	shaderBind(sMesh);
	shaderBrightness(sMesh, worldBrightness);
	const vec eye = player->pos;
	for (u32 i = 0; i < entityCount && i < ENTITY_MAX; i++) {
		const entity *e = &entityList[i];
		if (!entityInUse(e) || !e->mesh) continue;
		const vec d = vecSub(e->pos, eye);
		if (vecDot(d, d) > ENTITY_DRAW_DIST_SQ) continue;
		const vec corner = vecSub(e->pos, vecNew(0.5f, 0.5f, 0.5f));
		if (!CubeInFrustum(&corner, 1.f)) continue;
		entityDraw(e);
	}
}
