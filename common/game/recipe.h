// Crafting: the client's recipe table, ingredient substitutes (any log counts as oak log), and making a
// recipe from a character's inventory.
#pragma once
#include "common/game/item.h"
#include "common/game/util.h"

struct character;

struct recipe {
	item result;
	item ingredients[4];   // id 0 or amount 0: unused
};

constexpr u32 RECIPE_MAX       = 256;
constexpr u32 RECIPE_INGREDS   = 4;
constexpr u32 SUBSTITUTE_MAX   = 64;
extern recipe recipes[RECIPE_MAX];
extern u32 recipeCount;   // one more than the highest index ever set

// In the chain of ID, substitute is accepted in its place.
struct substitute {
	u16 ID;
	u16 substitute;
	struct substitute *next;
};
extern substitute *substitutes[ITEM_ID_END];   // one chain per item id
extern substitute substitutePool[SUBSTITUTE_MAX];
extern u32 substitutePoolUsed;

// Clears the table and the substitutes, then registers Oak Log accepting Spruce Log, then Birch Log.
void recipeInit();
// Appends sub at the tail of the chain of ID; false when an id is out of range or the pool is full.
bool recipeSubstituteAdd(u16 ID, u16 sub);
// The recipe natives' setters: r below RECIPE_MAX, i below RECIPE_INGREDS; both raise recipeCount.
void recipeSetResult(u32 r, item result);
void recipeSetIngredient(u32 r, u32 i, item ingred);

// How many times recipe r can be made from c's 40 inventory slots (0 for a recipe without a result).
int recipeCanCraft(const character *c, u32 r);
// Makes recipe r min(n, recipeCanCraft) times and puts the products into the inventory through
// recipePickupItem. What does not fit is dropped in front of c (itemDropNewC), never lost. Returns the
// pick-up's result (0 all taken, the number taken when only part fitted, -1 none), 0 when nothing is made.
int recipeDoCraft(character *c, u32 r, int n);

// Puts amount of id into c's inventory with the result of itemPickupInto. The client points it at its
// characterPickupItem (which also plays the pick-up sound) once the character actions exist; until then it
// is the plain placement.
extern i32 (*recipePickupItem)(character *c, u16 ID, i32 amount);
