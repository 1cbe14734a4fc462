// The options menu: the player's name and the volume, render-distance and mouse-sensitivity sliders
// (values 0..4096). The render distance and the sensitivity act while the slider moves; Save keeps
// everything, Cancel takes back the name, the volume and the render distance.
#include "client/ui/menu.h"

#include "client/render/distance.h"
#include "client/ui/widget.h"

#include <cstdio>

// Builds the options panel and carries values between its widgets and the variables that
// menuServices points at. menuOptionsInit makes the panel that menuOptionsOpen later slides in.
// Two sliders act through their change handlers, while the volume and the name reach menuServices
// only in handlerOptionsSave. oldRenderDistance ties opening, saving and cancelling together: it
// holds the distance that Cancel goes back to.
widget *optionsMenu, *optionsName, *optionsVolume, *optionsRenderDistance, *optionsMouseSensitivity;
float oldRenderDistance;

float menuRenderDistanceOf(int v) {
	// Maps slider 0 to 64, 2048 to 288 and 4096 to 512; the factor is 448 / 4096.
	const float r = static_cast<float>(v) * 0.109375f + 64.f;
	return r < 512.f ? r : 512.f;
}

static char *nameField() { return optionsName && optionsName->data ? static_cast<char *>(optionsName->data) : nullptr; }

static void showName() {
	// A missing player name shows as an empty field.
	if (char *f = nameField()) snprintf(f, TEXT_INPUT_LEN, "%s", menuServices.playerName ? menuServices.playerName : "");
}

static void showVolume() {
	if (optionsVolume && menuServices.soundVolume) optionsVolume->vali = static_cast<int>(*menuServices.soundVolume * 4096.f);
}

static void handlerRenderDistanceChanged(widget *w) { setRenderDistance(menuRenderDistanceOf(w->vali)); }

static void handlerMouseSensitivityChanged(widget *w) {
	// The added 0.01 keeps the sensitivity above zero with the slider at 0; the range is 0.01 to
	// 1.01.
	if (menuServices.mouseSensitivity) *menuServices.mouseSensitivity = static_cast<float>(w->vali) / 4096.f + 0.01f;
}

void menuOptionsOpen(widget *) {
	closeAllMenus();
	widgetSlideW(optionsMenu, MENU_WIDTH);
	widgetFocus(optionsName);
	oldRenderDistance = renderDistance;
	// Inverse of menuRenderDistanceOf (4096 / 448 is about 9.142858): a distance of 288 puts the
	// slider back at 2048. Writing vali directly does not run the change handler.
	if (optionsRenderDistance) optionsRenderDistance->vali = static_cast<int>((renderDistance - 64.f) * 9.142858f);
	if (optionsMouseSensitivity && menuServices.mouseSensitivity)
		optionsMouseSensitivity->vali = static_cast<int>((*menuServices.mouseSensitivity - 0.01f) * 4096.f);
}

static void handlerOptionsSave(widget *) {
	if (menuServices.soundVolume && optionsVolume)
		*menuServices.soundVolume = static_cast<float>(optionsVolume->vali) / 4096.f;
	if (optionsRenderDistance) {
		const float r = menuRenderDistanceOf(optionsRenderDistance->vali);
		setRenderDistance(r);
		// The saved distance becomes the one to go back to.
		oldRenderDistance = r;
	}
	// The name keeps at most 27 characters.
	if (menuServices.playerName && nameField()) snprintf(menuServices.playerName, 28, "%s", nameField());
	// A null noSave counts as saving allowed. The call comes last, when all values have been
	// copied out of the widgets.
	if (!(menuServices.noSave && *menuServices.noSave) && menuServices.saveOptions) menuServices.saveOptions();
	openMainMenu();
}

static void handlerOptionsCancel(widget *) {
	showVolume();
	showName();
	setRenderDistance(oldRenderDistance < 512.f ? oldRenderDistance : 512.f);
	openMainMenu();
}

static widget *slider(const char *label, void (*change)(widget *)) {
	widget *s = widgetNew(WT_SLIDER);
	// Callers may get null, so the other functions test the slider pointers before use.
	if (!s) return nullptr;
	s->x = 16, s->w = 256, s->h = 32;
	s->label = label;
	if (change) widgetBind(s, "change", change);
	widgetChild(optionsMenu, s);
	return s;
}

void menuOptionsInit() {
	optionsMenu = menuNewPanel();
	if (widget *spacer = widgetNew(WT_CONTAINER)) {
		spacer->x = 16, spacer->y = 16, spacer->w = 256, spacer->h = 0;
		widgetChild(optionsMenu, spacer);
	}
	optionsName = widgetNew(WT_TEXT_INPUT);
	if (optionsName) {
		optionsName->x = 16, optionsName->w = 256, optionsName->h = 32;
		optionsName->label = "Playername";
		widgetChild(optionsMenu, optionsName);
	}
	showName();
	// No handler here: moving this slider changes nothing until Save reads it.
	optionsVolume = slider("Volume", nullptr);
	showVolume();
	optionsRenderDistance   = slider("Render Distance", handlerRenderDistanceChanged);
	optionsMouseSensitivity = slider("Mouse Sensitivy", handlerMouseSensitivityChanged);
	menuNewRule(optionsMenu);
	widgetNewCPLH(optionsMenu, 16, 0, 256, "Save", handlerOptionsSave);
	widgetNewCPLH(optionsMenu, 16, 0, 256, "Cancel", handlerOptionsCancel);
	menuLayout(optionsMenu);
}
