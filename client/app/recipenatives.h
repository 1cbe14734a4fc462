// The client's recipe natives, r-result and r-ingred, through which the game library script fills the
// crafting table.
#pragma once

struct lClosure;

// Registers r-result and r-ingred into root; the client natives end with them.
void recipeNativesAdd(lClosure *root);
