// The recipe table with its substitutes, and crafting from a character's inventory.
#include "common/game/recipe.h"

#include "common/game/blockid.h"
#include "common/game/character.h"

#include <cstdio>
#include <cstring>

recipe recipes[RECIPE_MAX];
u32 recipeCount = 0;
substitute *substitutes[ITEM_ID_END];
substitute substitutePool[SUBSTITUTE_MAX];
u32 substitutePoolUsed = 0;

static i32 recipePickupPlain(character *c, u16 ID, i32 amount) {
	return itemPickupInto(c->inventory, CHAR_INVENTORY_SLOTS, ID, amount);
}
i32 (*recipePickupItem)(character *c, u16 ID, i32 amount) = recipePickupPlain;

void recipeInit() {
	memset(recipes, 0, sizeof recipes);
	recipeCount = 0;
	memset(substitutes, 0, sizeof substitutes);
	memset(substitutePool, 0, sizeof substitutePool);
	substitutePoolUsed = 0;
	recipeSubstituteAdd(BLOCK_OAK_LOG, BLOCK_SPRUCE_LOG);
	recipeSubstituteAdd(BLOCK_OAK_LOG, BLOCK_BIRCH_LOG);
}

bool recipeSubstituteAdd(u16 ID, u16 sub) {
	if (ID >= ITEM_ID_END || sub == 0) return false;
	if (substitutePoolUsed >= SUBSTITUTE_MAX) {
		fprintf(stderr, "substitutePool overflow\n");
		return false;
	}
	substitute *s = &substitutePool[substitutePoolUsed++];
	*s            = {ID, sub, nullptr};
	substitute **tail = &substitutes[ID];
	while (*tail) tail = &(*tail)->next;
	*tail = s;
	return true;
}

void recipeSetResult(u32 r, item result) {
	if (r >= RECIPE_MAX) return;
	recipes[r].result = result;
	if (recipeCount < r + 1) recipeCount = r + 1;
}

void recipeSetIngredient(u32 r, u32 i, item ingred) {
	if (r >= RECIPE_MAX || i >= RECIPE_INGREDS) return;
	recipes[r].ingredients[i] = ingred;
	if (recipeCount < r + 1) recipeCount = r + 1;
}

static i64 recipeHave(const character *c, u16 ID) {
	i64 have = 0;
	for (const item &s : c->inventory) {
		if (s.ID == ID && s.amount > 0) have += s.amount;
	}
	return have;
}

int recipeCanCraft(const character *c, u32 r) {
	if (!c || r >= RECIPE_MAX || itemIsEmpty(recipes[r].result)) return 0;
	i64 times = 99999;
	for (const item &in : recipes[r].ingredients) {
		if (itemIsEmpty(in)) continue;
		i64 have = 0;
		if (in.ID < ITEM_ID_END) {
			have = recipeHave(c, in.ID);
			for (const substitute *s = substitutes[in.ID]; s; s = s->next) have += recipeHave(c, s->substitute);
		}
		const i64 t = in.amount > 0 ? have / in.amount : 0;
		if (t < times) times = t;
	}
	return times < 9999 ? (int)times : 0;
}

// Takes up to need items of ID from the slots in slot order; returns what is still needed.
static i64 recipeTake(character *c, u16 ID, i64 need) {
	const bool whole = ID >= ITEM_ID_FIRST && ID < ITEM_ID_END && itemGetStackSize(ID) == 1;
	for (item &s : c->inventory) {
		if (need <= 0) break;
		if (s.ID != ID || s.amount <= 0) continue;
		if (s.amount > need && !whole) {
			s.amount = (i16)(s.amount - need);
			need     = 0;
		} else {
			need -= s.amount;
			s = {0, 0};
		}
	}
	return need;
}

// What did not fit goes to the ground in front of c, in stacks the drop can hold.
static void recipeDropRest(character *c, u16 ID, i64 rest) {
	i64 limit = itemGetStackSize(ID);
	if (limit < 1) limit = 1;
	if (limit > INT16_MAX) limit = INT16_MAX;
	while (rest > 0) {
		const i64 n = rest < limit ? rest : limit;
		if (itemDropNewC) itemDropNewC(c, item{ID, (i16)n});
		rest -= n;
	}
}

// The pick-up of amount, with the part that did not fit dropped; the pick-up's result.
static i32 recipePlace(character *c, u16 ID, i32 amount) {
	const i32 got = recipePickupItem(c, ID, amount);
	if (got != 0) recipeDropRest(c, ID, got < 0 ? amount : amount - got);
	return got;
}

int recipeDoCraft(character *c, u32 r, int n) {
	const int k = recipeCanCraft(c, r);
	if (n > k) n = k;
	if (k == 0 || n <= 0) return 0;
	const recipe &rc = recipes[r];
	for (const item &in : rc.ingredients) {
		if (itemIsEmpty(in)) continue;
		i64 need = recipeTake(c, in.ID, (i64)n * in.amount);
		const substitute *s = in.ID < ITEM_ID_END ? substitutes[in.ID] : nullptr;
		for (; s && need > 0; s = s->next) need = recipeTake(c, s->substitute, need);
	}
	const i32 total = n * rc.result.amount;
	const u16 ID    = rc.result.ID;
	if (ID < ITEM_ID_FIRST || ID >= ITEM_ID_END || itemGetStackSize(ID) != 1) return recipePlace(c, ID, total);
	// A stack of a stack-size-1 item would be one item (a gun's amount counts its rounds): one at a time.
	i32 taken = 0;
	for (i32 i = 0; i < total; i++) taken += recipePlace(c, ID, 1) == 0 ? 1 : 0;
	return taken == total ? 0 : taken == 0 ? -1 : taken;
}
