// The chat line: sending, the history of sent lines and its recall.
#include "client/ui/chat.h"

#include <cstdio>
#include <cstring>

#include "client/game/focus.h"
#include "client/render/gfx.h"
#include "client/ui/console.h"
#include "client/ui/hud.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"

// A line typed here is sent, remembered and can be called back. chatInit builds the panel once,
// shut at height 0, and chatOpen and chatClose slide it and move the focus. Submitting sends the
// text and pushes it to the front of the history before closing, since closing empties the field
// it is read from. The selectPrev and selectNext handlers step chatHistorySel through that
// history, and a push or a blur sets it back to -1.
widget *chatPanel, *chatText;
char chatHistory[CHAT_HISTORY_MAX][CHAT_HISTORY_LEN];
int chatHistoryCount = 0;
int chatHistorySel   = -1;
chatServicesT chatServices;

void chatInit() {
	if (!rootMenu || chatPanel) return;
	chatPanel = widgetNew(WT_PANEL);
	if (!chatPanel) return;
	chatPanel->x = 0, chatPanel->y = -1, chatPanel->w = 512, chatPanel->h = 0;
	chatPanel->flags |= WF_HIDDEN;
	widgetChild(rootMenu, chatPanel);
	hudSources.chatPanel = chatPanel;
	chatText = widgetNew(WT_TEXT_INPUT);
	if (chatText) {
		chatText->x = chatText->y = 16;
		chatText->w = 440, chatText->h = 32;
		chatText->label = "Chat Message";
		// Bound newest first, ahead of the field's own "blur" and "focus".
		widgetBind(chatText, "submit", handlerChatSubmit);
		widgetBind(chatText, "blur", handlerChatBlur);
		widgetBind(chatText, "selectPrev", handlerChatSelectPrev);
		widgetBind(chatText, "selectNext", handlerChatSelectNext);
		widgetChild(chatPanel, chatText);
	}
	widgetNewCPLH(chatPanel, -16, 16, 24, "\xA8", handlerChatSubmit);
}

void chatOpen() {
	widgetSlideH(chatPanel, 64);
	widgetFocus(chatText);
}

void chatClose() {
	widgetFocus(widgetGameScreen);
	textInputReplace(chatText, "", 0);
	widgetSlideH(chatPanel, 0);
	lispPanelClose();
}

void chatResize() {
	const int free = screenWidth - 10 * uiSlotSize(screenWidth);
	if (chatPanel) chatPanel->w = free;
	if (chatText) chatText->w = free - 64;
}

void chatHistoryPush(const char *text) {
	// The regions overlap, hence memmove. The text must not lie in chatHistory, as the rows shift
	// before it is copied.
	memmove(chatHistory[1], chatHistory[0], sizeof chatHistory - sizeof chatHistory[0]);
	snprintf(chatHistory[0], sizeof chatHistory[0], "%s", text);
	chatHistorySel   = -1;
	chatHistoryCount = chatHistoryCount + 1 < CHAT_HISTORY_MAX ? chatHistoryCount + 1 : CHAT_HISTORY_MAX;
}

void handlerChatSubmit(widget *) {
	const char *text = chatText ? static_cast<const char *>(chatText->data) : nullptr;
	// An empty line is neither sent nor remembered; it just closes the panel.
	if (text && text[0]) {
		if (chatServices.send) chatServices.send(text);
		chatHistoryPush(text);
	}
	chatClose();
}

void handlerChatBlur(widget *) { chatHistorySel = -1; }

static void showHistory(widget *w, int sel) {
	chatHistorySel = sel;
	if (chatHistory[sel][0]) textInputReplace(w, chatHistory[sel], CHAT_HISTORY_LEN - 1);
}

static int historyLen() { return chatHistoryCount < CHAT_HISTORY_MAX ? chatHistoryCount : CHAT_HISTORY_MAX; }

void handlerChatSelectPrev(widget *w) {
	const int n = historyLen();
	if (n <= 0) return;
	// With three lines the selection goes -1, 0, 1, 2 and back to 0.
	showHistory(w, chatHistorySel + 1 < n ? chatHistorySel + 1 : 0);
}

void handlerChatSelectNext(widget *w) {
	const int n = historyLen();
	if (n <= 0) return;   // an empty history has no entry to wrap to
	// With three lines, -1 goes to 2, the oldest, then 1, 0 and round to 2.
	showHistory(w, chatHistorySel - 1 < 0 ? n - 1 : chatHistorySel - 1);
}

void chatReset() {
	// A null chatPanel also lets chatInit build again.
	chatPanel = chatText = nullptr;
	memset(chatHistory, 0, sizeof chatHistory);
	chatHistoryCount = 0;
	chatHistorySel   = -1;
	chatServices     = {};
}
