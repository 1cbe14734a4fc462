// The inventory panel in the bottom right corner: the hot bar, the inventory with the equipment row, and
// crafting; the clicks that move stacks between the slots and the stack held on the pointer, and crafting.
// inventoryOpen (which view is open) is in client/game/focus.h, as the tick reads it.
#pragma once
#include "common/game/item.h"
#include "common/game/util.h"

struct textMesh;
struct widget;

extern widget *inventoryPanel, *inventorySpace, *equipmentSpace, *craftingSpace, *craftingInfo;
extern widget *inventoryRadio, *craftingRadio;
extern item inventoryCurrentPickup;   // the stack held on the pointer; empty when its id or amount is 0

// What the screens call above the interface; a null entry does nothing. sfxPlay plays an effect of the
// client's effect table once (every stack move plays the "pock").
struct inventoryServicesT {
	void (*sfxPlay)(u32 effect);
};
extern inventoryServicesT inventoryServices;
constexpr u32 INVENTORY_SFX_POCK = 13;

// Frees the old panel and builds it for the window's slot size, the recipes and the own player's slots;
// with a game running it reopens the view of inventoryOpen, else it stays hidden. Start-up and every resize.
void initInventory();
void showInventoryPanel();   // the hot-bar view; neither inventoryOpen nor the focus change
void hideInventoryPanel();   // slid shut with the menus: no hot bar either; inventoryOpen unchanged
// Open their view with the pointer released and nothing focused; pressed again once the view is fully open
// (and its tab active) they close the panel. Nothing without a running game.
void showInventory();
void showCrafting();
// Closes the panel: inventoryOpen 0, a held stack dropped before the player, the hot bar, the game focused.
void hideInventory();

void handlerGameFocus(widget *w);   // the game screen's "focus": the hot bar
void handlerInventoryItemClick(widget *w);
void handlerInventoryItemAltClick(widget *w);
void handlerInventoryItemMidClick(widget *w);
void handlerCraftingSlotClick(widget *w);
void handlerCraftingSlotAltClick(widget *w);
void handlerCraftingSlotHover(widget *w);
void handlerCraftingSlotBlur(widget *w);

// The widget walk's drawing of recipe slots and the recipe info, in the widget's rectangle.
void inventoryDrawRecipeSlot(textMesh *m, const widget *w, int x, int y, int width, int height);
void inventoryDrawRecipeInfo(textMesh *m, const widget *w, int x, int y, int width, int height);
// The interface pass, after the widget tree: the held stack wobbling at the pointer, dropped into the world
// while the left button (whole) or the right button (one per 50 ms) is held outside the panel.
void inventoryDrawHeld(textMesh *m);
// The name a slot's popup and the recipe info show: block or item-type name, "OVER" past the item ids.
const char *inventoryItemName(u16 id);

void inventoryReset();   // widgets forgotten (widgetReset frees them), nothing held, services cleared (tests)
