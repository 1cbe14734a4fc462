// Held input to the own player's goal velocity, rotation and flags.
#include "client/app/playerupdate.h"

#include "client/app/input.h"
#include "client/app/sender.h"
#include "client/game/character.h"
#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "common/game/vec.h"

#include <algorithm>
#include <cmath>

static constexpr float DEG = 0.017453292f;

static void call(void (*fn)()) {
	if (fn) fn();
}
static void fireHook(character *c) {
	if (inputServices.fireHook) inputServices.fireHook(c);
}

static void setFlag(character *c, u32 flag, bool on) {
	if (on) c->flags |= flag;
	else c->flags &= ~flag;
}

// A one-shot controller button: true once per press, the held state is cleared.
static bool consume(int button) {
	if (!gamepadButtons[button]) return false;
	gamepadButtons[button] = 0;
	return true;
}

// Stick position 0..1 of a touch coordinate (x over the half, y over the lower half) as -1..1.
static float stick(float t) { return (std::clamp(t * 2.f, 0.f, 1.f) - 0.5f) * 2.f; }

static void gamepadUpdate(character *c, float &vx, float &vy, float &vz) {
	if (inventoryOpen || !gameScreenFocused()) call(inputServices.doGamepadMenuUpdate);
	if (fabsf(gamepadLeftAxisX) > 0.2f) vx = gamepadLeftAxisX;
	if (fabsf(gamepadLeftAxisY) > 0.2f) vz = gamepadLeftAxisY;
	if (fabsf(gamepadRightAxisX) > 0.2f || fabsf(gamepadRightAxisY) > 0.2f) {
		// Whole degrees per frame: a deflection below 0.25 turns nothing.
		const int dyaw   = fabsf(gamepadRightAxisX) >= 0.2f ? (int)(gamepadRightAxisX * 4.f) : 0;
		const int dpitch = fabsf(gamepadRightAxisY) >= 0.2f ? (int)(gamepadRightAxisY * 4.f) : 0;
		if (!inventoryOpen) characterRotate(c, (float)dyaw, (float)dpitch);
	}
	if (gamepadButtons[0] && !inventoryOpen) vy = 1.f;
	// X, up and down have no action of their own during play. Y stays held: the tick reads it as the
	// throw-aim toggle, as it reads the Q key.
	gamepadButtons[2] = gamepadButtons[11] = gamepadButtons[12] = 0;
	if (consume(6)) {
		if (!inventoryOpen) call(inputServices.showInventory);
		else if (gameRunning) call(inputServices.hideInventory);
	}
	if (consume(4)) inputEscape();
	if (consume(5)) inputEscape();
	if (consume(10)) fireHook(c);
	if (consume(13) && !inventoryOpen) inputHotbarStep(-1);
	if (consume(14) && !inventoryOpen) inputHotbarStep(1);
}

static void goalVelocity(character *c, float vx, float vy, float vz) {
	const float yaw = c->rot.x;
	if (!(c->flags & CHAR_F_NOCLIP)) {
		float speed = 0.05f, step = 3.9f;
		if (c->flags & CHAR_F_AIMING) {
			speed = 0.01f;
			step  = 0.78f;
		} else if (c->flags & CHAR_F_CONS_MODE) {
			speed = 0.025f;
			step  = 1.95f;
		}
		const float a = (yaw + 90.f) * DEG, b = yaw * DEG;
		c->gvel.x = (cosf(a) * vz + cosf(b) * vx) * speed;
		c->gvel.y = vy;
		c->gvel.z = (sinf(b) * vx + sinf(a) * vz) * speed;
		c->inaccuracy += sqrtf(vx * vx + vy * vy + vz * vz) * step;
		return;
	}
	float m = 1.f;
	if (!(c->flags & CHAR_F_BOOST)) {
		m = 0.2f;
		vz *= 0.2f;
	}
	const vec d = vecDegToVec(yaw, c->rot.y);
	c->gvel.x   = cosf(yaw * DEG) * m * vx - vz * d.x;
	c->gvel.y   = vy - vz * d.y;
	c->gvel.z   = sinf(yaw * DEG) * m * vx - vz * d.z;
}

void playerUpdate() {
	character *c = player;
	if (!c) return;
	const bool game = gameScreenFocused();
	setFlag(c, CHAR_F_DESCEND, gamepadButtons[7] || (game && keysPressed[8]));
	setFlag(c, CHAR_F_BOOST, gamepadButtons[9] || (game && keysPressed[5]));

	float vx = 0.f, vy = 0.f, vz = 0.f;   // strafe, up, forward (-1 ahead)
	if (game) {
		if (keysPressed[0]) vz = -1.f;
		if (keysPressed[1]) vz = 1.f;
		if (keysPressed[2]) vx = -1.f;
		if (keysPressed[3]) vx = 1.f;
		if (keysPressed[4]) vy = 1.f;
		float yaw = 0.f, pitch = 0.f;
		if (keysPressed[12]) yaw = -1.f;
		if (keysPressed[15]) yaw = 1.f;
		if (keysPressed[13]) pitch = 1.f;
		if (keysPressed[14]) pitch = -1.f;
		// The turn slows while zoomed in; the aim spreads by the same amount at any zoom.
		const float m = c->aimFade * c->zoom + 1.f;
		characterRotate(c, yaw * 2.f / m, pitch * 2.f / m);
	}
	if (leftFingerID != -1) {
		vx = stick(leftFingerX);
		vz = stick(leftFingerY - 0.5f);
	}
	if (rightFingerID != -1 && !inventoryOpen)
		characterRotate(c, stick(rightFingerX - 0.5f) * 5.f, stick(rightFingerY - 0.5f) * 5.f);
	if (touchzonesPressed[0]) vy = 1.f;
	if (touchzonesPressed[1]) {
		touchzonesPressed[1] = 0;
		fireHook(c);
	}
	if (gamepadActive) gamepadUpdate(c, vx, vy, vz);
	goalVelocity(c, vx, vy, vz);
	msgSendPlayerPos();
}
