// The inventory, equipment and crafting screens: the panel's subtree, its three views, the slot clicks, the
// recipe slots and info, and the stack held on the pointer.
#include "client/ui/inventory.h"

#include <cmath>
#include <cstring>

#include "client/game/controls.h"
#include "client/game/focus.h"
#include "client/game/player.h"
#include "client/game/session.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/hud.h"
#include "client/ui/uipass.h"
#include "client/ui/widget.h"
#include "common/game/character.h"
#include "common/game/recipe.h"

// Builds the bottom-right panel as one widget subtree and runs what happens in it. initInventory
// creates the panel, its tabs and three spaces; opening, closing and switching views then only
// slide their sizes and move the active flag between the tabs. Item slots carry pointers to item
// stacks, and the click handlers move amounts between those stacks and inventoryCurrentPickup, the
// one stack on the pointer. Recipe slots carry a recipe index, which hovering passes to
// craftingInfo for the info drawing. Once per frame inventoryDrawHeld draws the held stack and
// drops it when a button is down outside the panel.
widget *inventoryPanel, *inventorySpace, *equipmentSpace, *craftingSpace, *craftingInfo;
widget *inventoryRadio, *craftingRadio;
item inventoryCurrentPickup;
inventoryServicesT inventoryServices;

static u32 heldFrame;     // the wobble of the held stack
// 0 means that no single drop has happened yet, so the 50 ms wait does not apply.
static u64 lastOneDrop;   // uiClockMs of the last single item dropped by a right drag

static int slotSize() { return uiSlotSize(screenWidth); }
// Rounds up to whole rows of ten: 23 recipes give 32 / 10 = 3 rows.
static int craftingRows() { return (int)((recipeCount + 9) / 10); }
// 32 pixels of tabs, three slot heights for the recipe info, then the rows. buildCrafting starts
// its slots at the same 3 * s + 32, so the two must change together.
static int craftingHeight() { int s = slotSize(); return 3 * s + 32 + s * craftingRows(); }
static int inventoryHeight() { return 7 * slotSize() + 32; }

static void pock() {
	if (inventoryServices.sfxPlay) inventoryServices.sfxPlay(INVENTORY_SFX_POCK);
}

// Both fields count: a stack used up to amount 0 may keep its id and is still not held.
static bool holding(item h) { return h.amount != 0 && h.ID != 0; }
// The range test comes first, so the stack size is looked up only for item-type ids; an id outside
// the range is never single.
static bool singleItemType(u16 id) { return id >= ITEM_ID_FIRST && id < ITEM_ID_END && itemGetStackSize(id) == 1; }
static int limitOf(u16 id) { return itemGetStackSize(id); }

// A stack leaves for the world only when drops exist; otherwise it stays where it was rather than vanish.
static bool dropAtPlayer(item it) {
	// Callers clear their stack only when this returns true.
	if (!itemDropNewC || !player) return false;
	itemDropNewC(player, it);
	return true;
}

const char *inventoryItemName(u16 id) { return id >= ITEM_ID_END ? "OVER" : itemGetName(id); }

// Sets the slide targets of all spaces at once, so that no view leaves another one open. A
// negative invY leaves the inventory's y as it is.
static void slideTo(int panelH, int invW, int invY, int equipW, int craftW) {
	widgetSlideH(inventoryPanel, panelH);
	widgetSlideW(inventorySpace, invW);
	if (invY >= 0) widgetSlideY(inventorySpace, invY);
	widgetSlideW(equipmentSpace, equipW);
	widgetSlideW(craftingSpace, craftW);
}

void showInventoryPanel() {
	if (!inventoryPanel) return;
	const int s = slotSize();
	// The inventory's slots begin 32 pixels down, below the tabs, so a height of s + 32 at y 0
	// leaves just the first row visible: the hot bar.
	slideTo(s + 32, 10 * s, 0, 0, 0);
}

void hideInventoryPanel() {
	if (!inventoryPanel) return;
	slideTo(0, 10 * slotSize(), -1, 0, 0);
}

void handlerGameFocus(widget *) { showInventoryPanel(); }

static void closePanel() {
	inventoryOpen = 0;
	// If the drop is refused, the stack stays on the pointer and is drawn again when a view is
	// next opened.
	if (holding(inventoryCurrentPickup) && dropAtPlayer(inventoryCurrentPickup)) inventoryCurrentPickup = {};
	showInventoryPanel();
	widgetFocus(widgetGameScreen);
}

void hideInventory() { closePanel(); }

// The shared steps of the two views; the second press closes only once the view has fully slid open, so a
// press during the slide keeps it open.
static void openView(u8 view, int height, widget *tab, widget *other) {
	if (!gameRunning || !inventoryPanel) return;
	// The height alone cannot tell the views apart: with 31 to 40 recipes crafting has four rows
	// and is also 7 * s + 32 high. The active tab decides which view is open.
	if (inventoryPanel->h == height && tab && (tab->flags & WF_ACTIVE)) {
		closePanel();
		return;
	}
	inventoryOpen = view;
	// Releases the pointer only if the game had captured it, so switching between the views does
	// not capture or move it again.
	if (mouseHidden) {
		mouseHidden = 0;
		if (uiPlatform.mouseCapture) uiPlatform.mouseCapture(false, mousex, mousey);
	}
	const int s = slotSize();
	// The inventory moves down by 3 * s to make room for the equipment space, which is that high.
	// Crafting instead shuts both spaces to width 0.
	if (view == 1) slideTo(height, 10 * s, 3 * s, 10 * s, 0);
	else slideTo(height, 0, -1, 0, 10 * s);
	if (tab) tab->flags |= WF_ACTIVE;
	if (other) other->flags &= ~WF_ACTIVE;
	widgetFocus(nullptr);
}

void showInventory() { openView(1, inventoryHeight(), inventoryRadio, craftingRadio); }
void showCrafting() { openView(2, craftingHeight(), craftingRadio, inventoryRadio); }

static void handlerInventoryRadioInventory(widget *) { showInventory(); }
static void handlerInventoryRadioCrafting(widget *) { showCrafting(); }

// Works directly on the stack the slot points to. An empty hand takes the whole stack, equal ids
// merge, and different ids change places.
void handlerInventoryItemClick(widget *w) {
	item *S = w ? static_cast<item *>(w->data) : nullptr;
	if (!S) return;
	item &H = inventoryCurrentPickup;
	if (!holding(H)) {
		if (itemIsEmpty(*S)) return;
		H  = *S;
		*S = {};
	} else if (S->ID == H.ID) {
		// Fills the slot up to the limit and keeps the rest in hand: with a limit of 99, 90 in the
		// slot and 20 held become 99 and 11. A rest of 0 leaves the id behind, which holding()
		// treats as an empty hand.
		const int total = S->amount + H.amount, limit = limitOf(H.ID);
		const int n     = total < limit ? total : limit;
		H.amount        = (i16)(total - n);
		S->amount       = (i16)n;
	} else {
		// This also covers an empty slot: the held stack goes in and the empty one comes back to
		// the pointer.
		const item t = *S;
		*S           = H;
		H            = t;
	}
	pock();
}

// An empty hand takes half of the slot's stack; a full one puts down a single unit, or the whole
// item for types that do not stack. The tests between them return before anything changes, so a
// refused click makes no sound.
void handlerInventoryItemAltClick(widget *w) {
	item *S = w ? static_cast<item *>(w->data) : nullptr;
	if (!S) return;
	item &H = inventoryCurrentPickup;
	if (!holding(H)) {
		if (itemIsEmpty(*S)) return;
		// The hand gets the larger half: of 7 it takes 7 - 3 = 4 and 3 stay. It must be worked out
		// before the slot's amount is halved.
		H         = {S->ID, (i16)(S->amount - S->amount / 2)};
		S->amount = (i16)(S->amount / 2);
		pock();
		return;
	}
	// A type that does not stack accepts nothing on top, not even its own id. A leftover id with
	// amount 0 does not block the slot.
	if (singleItemType(S->ID) && S->amount != 0) return;
	if (S->ID != H.ID && !itemIsEmpty(*S)) return;
	if (S->ID == H.ID && S->amount >= limitOf(S->ID)) return;
	if (singleItemType(H.ID)) {
		// An item of its own takes the slot whole: a gun's amount counts its loaded rounds.
		*S = H;
		H  = {};
	} else {
		// Puts one unit down. Taking the last one leaves the held amount at 0, which ends the hold
		// although the id remains.
		const int n = S->amount + 1, limit = limitOf(H.ID);
		S->ID       = H.ID;
		S->amount   = (i16)(n < limit ? n : limit);
		H.amount    = (i16)(H.amount > 0 ? H.amount - 1 : 0);
	}
	pock();
}

void handlerInventoryItemMidClick(widget *w) {
	item *S = w ? static_cast<item *>(w->data) : nullptr;
	if (!S || itemIsEmpty(*S)) return;
	// Only stacks inside the player's inventory array can be dropped this way; equipment slots
	// fail the range test.
	if (player && S >= player->inventory && S < player->inventory + CHAR_INVENTORY_SLOTS) {
		// Aiming and zoom end whichever slot is dropped, as the slot is not compared with the one
		// in hand.
		player->flags &= ~(CHAR_F_AIMING | CHAR_F_THROW_AIM);
		player->zoom = 1.f;
		if (dropAtPlayer(*S)) *S = {};
	}
	pock();
}

void handlerCraftingSlotClick(widget *w) {
	// The cast turns a negative index into a huge one, so the single comparison below rejects both
	// ends of the range.
	const u32 r = (u32)w->vali;
	if (r < recipeCount && player && recipeCanCraft(player, r) != 0) recipeDoCraft(player, r, 1);
}

void handlerCraftingSlotAltClick(widget *w) {
	const u32 r = (u32)w->vali;
	if (r >= recipeCount || !player) return;
	// The count from recipeCanCraft is passed on, so one click crafts as many as it reports; the
	// plain click crafts one.
	const int n = recipeCanCraft(player, r);
	if (n != 0) recipeDoCraft(player, r, n);
}

void handlerCraftingSlotHover(widget *w) {
	if (craftingInfo) craftingInfo->vali = w->vali;
}

void handlerCraftingSlotBlur(widget *w) {
	// Clears the info only while it still shows this slot's recipe. If the next slot's hover has
	// already run, its recipe stays. -1 becomes a huge index when drawn and shows nothing.
	if (craftingInfo && craftingInfo->vali == w->vali) craftingInfo->vali = -1;
}

static widget *add(widget *parent, u32 type, int x, int y, int w, int h) {
	widget *c = widgetNew(type);
	if (!c) return nullptr;
	c->x = x, c->y = y, c->w = w, c->h = h;
	widgetChild(parent, c);
	return c;
}

static widget *radio(widget *parent, int x, int w, const char *label, void (*fn)(widget *)) {
	widget *b = widgetNewCPLH(parent, x, 0, w, label, fn);
	if (b) b->type = WT_RADIO;
	return b;
}

static void buildCrafting(int s) {
	craftingInfo = add(craftingSpace, WT_RECIPE_INFO, s / 2, s / 2 + 32, 10 * s, s);
	// Recipe 5 is shown until a slot is hovered; with fewer than six recipes the info draws
	// nothing.
	if (craftingInfo) craftingInfo->vali = 5;
	const u32 n = recipeCount < 40 ? recipeCount : 40;
	for (u32 r = 0; r < n; r++) {
		// Ten slots to a row: recipe 23 lands in column 3, row 2, at x = 3 * s and y = 5 * s + 32.
		widget *slot = add(craftingSpace, WT_RECIPE_SLOT, (int)(r % 10) * s, 3 * s + 32 + (int)(r / 10) * s, s, s);
		if (!slot) return;
		slot->vali = (i32)r;
		// Bound newest first: the list then runs click, altclick, hover, blur.
		widgetBind(slot, "blur", handlerCraftingSlotBlur);
		widgetBind(slot, "hover", handlerCraftingSlotHover);
		widgetBind(slot, "altclick", handlerCraftingSlotAltClick);
		widgetBind(slot, "click", handlerCraftingSlotClick);
	}
}

void initInventory() {
	widgetHooks.itemSlotClick    = handlerInventoryItemClick;
	widgetHooks.itemSlotAltClick = handlerInventoryItemAltClick;
	widgetHooks.itemSlotMidClick = handlerInventoryItemMidClick;
	widgetHooks.gameFocus        = handlerGameFocus;
	widgetFree(inventoryPanel);
	// The pointers to the old panel, the display's copy included, are cleared before the early
	// returns below, so none is left dangling if the rebuild stops there. The held stack is not
	// touched and survives a resize.
	hudSources.inventoryPanel = nullptr;
	inventoryPanel = inventorySpace = equipmentSpace = craftingSpace = craftingInfo = nullptr;
	inventoryRadio = craftingRadio = nullptr;
	if (!rootMenu) return;
	const int s    = slotSize();
	inventoryPanel = add(rootMenu, WT_PANEL, -1, -1, 10 * s, 0);
	if (!inventoryPanel) return;
	inventoryPanel->flags |= WF_HIDDEN;
	hudSources.inventoryPanel = inventoryPanel;

	inventorySpace = add(inventoryPanel, WT_CONTAINER, -1, 0, 10 * s, -1);
	// The slots get the addresses of the player's stacks at build time; without a player they get
	// null, and the click handlers return at once.
	for (int i = 0; i < (int)CHAR_INVENTORY_SLOTS; i++)
		widgetNewItemSlot(inventorySpace, (i % 10) * s, 32 + (i / 10) * s, player ? &player->inventory[i] : nullptr);
	inventoryRadio = radio(inventoryPanel, 0, 5 * s, "Inventory", handlerInventoryRadioInventory);

	equipmentSpace           = add(inventoryPanel, WT_CONTAINER, -1, 0, 10 * s, 3 * s);
	// Three positions, one and a half slots apart (320, 416 and 512 for s = 64). The loop below
	// indexes them by CHAR_EQUIPMENT_SLOTS, which must not exceed 3.
	const int equipX[3]      = {5 * s, 13 * s / 2, 8 * s};
	for (int i = 0; i < (int)CHAR_EQUIPMENT_SLOTS; i++)
		widgetNewItemSlot(equipmentSpace, equipX[i], s + 32, player ? &player->equipment[i] : nullptr);
	const char *names[3] = {"Glider", "Hook", "Pack"};
	const int labelX[3]  = {19 * s / 4, 13 * s / 2, 8 * s};
	// In the smallest class "Glider" in 16-pixel glyphs would run two slots wide, into "Hook"; the small
	// font keeps each label within its slot there.
	const u32 labelFlags = s < 64 ? (u32)WF_SMALL : 0u;
	for (int i = 0; i < 3; i++)
		if (widget *l = add(equipmentSpace, WT_LABEL, labelX[i], s / 2 + 32, s, s / 2)) {
			l->label = names[i];
			l->flags |= labelFlags;
		}

	craftingSpace = add(inventoryPanel, WT_CONTAINER, -1, 0, 0, -1);
	if (craftingSpace) {
		craftingSpace->flags |= WF_HIDDEN;   // no width yet: its children would stick out past the panel
		buildCrafting(s);
	}
	craftingRadio = radio(inventoryPanel, 5 * s, 5 * s, "Crafting", handlerInventoryRadioCrafting);
	if (inventoryRadio) inventoryRadio->flags |= WF_ACTIVE;

	if (!gameRunning) return;
	// The rebuilt panel reopens the view it had (at height 0 the call is never a second press).
	if (inventoryOpen == 1) showInventory();
	else if (inventoryOpen == 2) showCrafting();
	else showInventoryPanel();
}

void inventoryDrawRecipeSlot(textMesh *m, const widget *w, int x, int y, int width, int height) {
	const int q = width < height ? width : height;
	const u32 r = (u32)w->vali;
	int n       = 0;
	item R{};
	if (r < recipeCount) {
		n = player ? recipeCanCraft(player, r) : 0;
		R = recipes[r].result;
	}
	// Pointing wins over the craftable state, so a recipe that cannot be made still lights up
	// under the pointer.
	const bool pointed = w == widgetFocused || (w->flags & WF_HOVER);
	const int cell     = pointed ? 21 : n == 0 ? 22 : 20;
	textMeshBox(m, x, y, q, q, (float)cell / 32.f, 31.f / 32.f, 0xfffffffe);
	if (R.ID == 0) return;
	// The sprite takes about five sixths of the square, centred: for q = 64 it is 54 wide with an
	// inset of 5.
	const int inset = (q / 6) / 2;
	textMeshItemSprite(m, x + inset, y + inset, q - q / 6, R.ID);
	textMeshNumber(m, x + q - q / 4, y + q - q / 4 - q / 32, 1, (u32)(n > 0 ? n : 0));
}

// The id an ingredient shows k turns of 1,536 ms after start: its substitutes in chain order, then itself.
static u16 shownIngredient(u16 id, u64 k) {
	if (id >= ITEM_ID_END) return id;
	u32 N = 0;
	for (const substitute *s = substitutes[id]; s; s = s->next) N++;
	if (N == 0) return id;
	// One turn more than there are substitutes: with two of them, k = 0, 1, 2 gives the first, the
	// second and then the id itself, and k = 3 starts over.
	u32 j = (u32)(k % (N + 1));
	if (j == N) return id;
	const substitute *s = substitutes[id];
	while (j--) s = s->next;
	return s->substitute;
}

static void nameAt(textMesh *m, int x, int y, const char *name, int len) {
	if (len > 0) textMeshPrintfPS(m, x, y, 2, "%.*s", len, name);
}

void inventoryDrawRecipeInfo(textMesh *m, const widget *w, int x, int y, int width, int height) {
	const u32 r = (u32)w->vali;
	if (r >= recipeCount) return;
	const recipe &rec = recipes[r];
	const int q       = width < height ? width : height;
	const u64 t       = uiClockMs();
	// The sway follows the clock, not the frame count: a full turn takes 2 * pi * 24 * 16 ms,
	// about 2.4 seconds.
	const double a    = (double)(t / 16) / 24.0;
	const int ds = (int)(sin(a) * (double)(q / 8)), dc = (int)(cos(a) * (double)(q / 8));
	const u64 k  = t / 1536;
	// Two text rows, because neighbouring names can be wider than the 2 * q between their items;
	// names alternate between them.
	const int y1 = y + q + q / 6, y2 = y1 + q / 3;
	int P = x, drawn = 0;
	for (int i = 0; i < (int)RECIPE_INGREDS; i++) {
		const item ing = rec.ingredients[i];
		// The first empty entry ends the list; ingredients behind it would not be drawn.
		if (ing.ID == 0 || ing.amount == 0) break;
		const u16 id = shownIngredient(ing.ID, k);
		// Centred in the gap before this item: with q = 64 and P = 128 the gap is 64 to 128 and
		// the box 80 to 112.
		if (i >= 1) textMeshBox(m, P - q + q / 4 + ds, y + q / 4 + dc, q / 2, q / 2, 24.f / 32.f, 31.f / 32.f, 0xfffffffe);
		const item shown{id, ing.amount};
		textMeshItem(m, P, y, q, 3, &shown);
		const char *name = inventoryItemName(id);
		const int len    = (int)strnlen(name, 256);
		// Half the width of a name in 16-pixel glyphs is 8 * len, which centres it under the item.
		// The left limit keeps a long name from running out of the panel's side.
		const int nx     = P + q / 2 - 8 * len, left = x - q / 4;
		nameAt(m, nx > left ? nx : left, (i & 1) ? y1 : y2, name, len);
		P += 2 * q;
		drawn++;
	}
	textMeshBox(m, P - q + q / 4 + 2 * ds, y + q / 4, q / 2, q / 2, 25.f / 32.f, 31.f / 32.f, 0xfffffffe);
	const item res = rec.result;
	if (res.ID == 0) return;
	textMeshItemSprite(m, P + q / 12, y + q / 12, q - q / 6, res.ID);
	textMeshNumber(m, P + q - q / 4, y + q - q / 4 - q / 32, 1, (u32)(res.amount > 0 ? res.amount : 0));
	const char *name = inventoryItemName(res.ID);
	const int len    = (int)strnlen(name, 256);
	// The parity of drawn carries the alternation on: after two ingredients (y2, then y1) the
	// result's name is on y2.
	nameAt(m, P + q / 2 - 8 * len, (drawn & 1) ? y1 : y2, name, len);
}

static bool insidePanel(int x, int y) {
	if (!inventoryPanel || (inventoryPanel->flags & WF_HIDDEN)) return false;
	// Uses the panel's present size, so during a slide the border moves with it.
	return x >= screenWidth - inventoryPanel->w && y >= screenHeight - inventoryPanel->h;
}

void inventoryDrawHeld(textMesh *m) {
	// Counts every call, held stack or not. The wobble therefore runs by frames, about 151 to a
	// turn.
	heldFrame++;
	item &H = inventoryCurrentPickup;
	if (!inventoryOpen || mouseHidden || !holding(H)) return;
	const int size = slotSize(), off = size / 8;
	const double n = (double)heldFrame / 24.0;
	textMeshItem(m, mousex - off + (int)((double)(size / 8) * sin(n)), mousey - off + (int)((double)(size / 8) * cos(n)),
	             size, 3, &H);
	if (insidePanel(mousex, mousey)) return;
	// The left button is tested first and wins when both are down. A successful drop empties the
	// hand, so the next frame returns early.
	if (mouseClicked[0]) {
		if (dropAtPlayer(H)) H = {};
	} else if (mouseClicked[2]) {
		const u64 now = uiClockMs();
		if (lastOneDrop && now < lastOneDrop + 50) return;
		// An item of its own goes whole, loaded rounds included.
		const bool single = singleItemType(H.ID);
		// A refused drop returns before the time and the amount change, so nothing is lost.
		if (!dropAtPlayer(single ? H : item{H.ID, 1})) return;
		// A clock reading of 0 is stored as 1, since 0 stands for no drop yet.
		lastOneDrop = now ? now : 1;
		if (single) H = {};
		else if (--H.amount <= 0) H = {};
	}
}

void inventoryReset() {
	// With the pointer null, the next initInventory does not free a panel that is already gone.
	inventoryPanel = inventorySpace = equipmentSpace = craftingSpace = craftingInfo = nullptr;
	inventoryRadio = craftingRadio = nullptr;
	inventoryCurrentPickup = {};
	inventoryServices      = {};
	heldFrame              = 0;
	lastOneDrop            = 0;
}
