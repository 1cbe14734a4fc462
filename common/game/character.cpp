// The character pool and the rule for names that may name a player file.
#include "common/game/character.h"

#include "common/game/being.h"
#include "common/game/rng.h"

#include <cstring>

// Holds the character pool and the small rules on bodies, death reports and names that both
// programs share.
character characterList[CHARACTER_MAX];
u32 characterCount = 0;

void characterListReset() {
	memset(characterList, 0, sizeof characterList);
	characterCount = 0;
}

void characterInitBody(character *c) {
	memset(c, 0, sizeof *c);
	c->hp = c->maxHp = 20;
	c->zoom          = 1.f;
	c->rot           = {135.f, 15.f, 0.f};
	c->miningTarget[0] = c->miningTarget[1] = c->miningTarget[2] = -1;
	// Takes bits 16 to 25 of the draw, giving a phase from 0 to 1023.
	c->breathing     = (rngNext() >> 16) & 1023;
}

const char *characterDeathText(u8 cause) {
	switch (cause) {
	case CAUSE_BEAMBLAST: return "beamblasted";
	case CAUSE_CLUBBED: return "clubbed";
	case CAUSE_SHOT: return "shot";
	default: return "died by command";
	}
}

u16 characterCulpritSlot(u32 culprit) {
	// 0xFFFF itself is refused as a slot because it stands for none.
	if (beingType(culprit) != BEING_CHARACTER || beingID(culprit) >= 0xFFFF) return 0xFFFF;
	return (u16)beingID(culprit);
}

bool characterNameIsSafe(const char *name) {
	if (name == nullptr || name[0] == 0 || name[0] == '.') return false;
	// Read as unsigned, so UTF-8 bytes from 0x80 up are not mistaken for control bytes.
	for (const unsigned char *c = reinterpret_cast<const unsigned char *>(name); *c; c++) {
		if (*c == '/' || *c == '\\' || *c == ':' || *c < 0x20 || *c == 0x7F) return false;
	}
	return true;
}
