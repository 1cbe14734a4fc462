// r-result and r-ingred: the recipe table's setters for scripts. Only recipe ids of the table (0..255) and
// ingredient slots 0..3 are written, and only values an item can hold.
#include "client/app/recipenatives.h"

#include "common/game/recipe.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/root.h"

// Evaluates the first n arguments in c; false when one of them is missing.
static bool recipeArgs(lClosure *c, lVal *args, i32 *out, int n) {
	lVal *node = args;
	for (int i = 0; i < n; i++) {
		if (!lIsPair(node)) return false;
		lVal *v = lEval(c, node->vList.car);
		if (!v) return false;
		out[i] = lCastToInt(v);
		node   = node->vList.cdr;
	}
	return true;
}

static bool recipeItemFits(i32 id, i32 amount) { return id > 0 && id <= 0xFFFF && amount > 0 && amount <= INT16_MAX; }

static lVal *svlnfRResult(lClosure *c, lVal *args) {
	i32 a[3];
	if (!recipeArgs(c, args, a, 3)) return nullptr;
	const i32 id = a[0];
	if (id < 0 || id >= (i32)RECIPE_MAX || !recipeItemFits(a[1], a[2])) return nullptr;
	recipeSetResult((u32)id, item{(u16)a[1], (i16)a[2]});
	return nullptr;
}

static lVal *svlnfRIngred(lClosure *c, lVal *args) {
	i32 a[4];
	if (!recipeArgs(c, args, a, 4)) return nullptr;
	const i32 id = a[0], i = a[1];
	if (id < 0 || id >= (i32)RECIPE_MAX || i < 0 || i >= (i32)RECIPE_INGREDS || !recipeItemFits(a[2], a[3])) return nullptr;
	recipeSetIngredient((u32)id, (u32)i, item{(u16)a[2], (i16)a[3]});
	return nullptr;
}

void recipeNativesAdd(lClosure *root) {
	lAddNativeFunc(root, "r-result", "(id result amt)", "Set the result of recipe ID to AMT times RESULT.", svlnfRResult);
	lAddNativeFunc(root, "r-ingred", "(id i ingred amt)", "Set the ingredient I of recipe ID to AMT times INGRED.", svlnfRIngred);
}
