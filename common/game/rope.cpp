// The rope pool and the weights that share a rope's pull between its ends.
#include "common/game/rope.h"

#include <algorithm>
#include <cstring>

rope ropeList[ROPE_MAX];

void ropeListReset() { memset(ropeList, 0, sizeof ropeList); }

float ropeWeight(being b) {
	switch (beingType(b)) {
	case BEING_CHARACTER: return 80.f;
	case BEING_ANIMAL: return 10.f;
	default: return 1.f;
	}
}

ropeShares ropeSharesOf(being a, being b) {
	if (beingType(a) == BEING_HOOK) return {1.f, 0.f};
	if (beingType(b) == BEING_HOOK) return {0.f, 1.f};
	const float wa = ropeWeight(a), wb = ropeWeight(b);
	return {std::clamp(wa / (wa + wb), 0.01f, 1.f), std::clamp(wb / (wa + wb), 0.01f, 1.f)};
}
