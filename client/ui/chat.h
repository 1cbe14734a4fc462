// The chat panel at the bottom of the window: its line, sent to the server on Enter, and the history of
// the lines sent, recalled with up and down. The received lines are the message handling's (chatLog).
#pragma once
#include "common/game/util.h"

struct widget;

constexpr int CHAT_HISTORY_MAX = 8;
constexpr int CHAT_HISTORY_LEN = 256;

extern widget *chatPanel, *chatText;
extern char chatHistory[CHAT_HISTORY_MAX][CHAT_HISTORY_LEN];   // newest first
extern int chatHistoryCount;   // 0..8
extern int chatHistorySel;     // the entry shown in the line, -1 none

// The sender of a chat line (message type 16); the client program points it at the network's.
struct chatServicesT {
	bool (*send)(const char *text);
};
extern chatServicesT chatServices;

// The panel and its widgets under rootMenu, after the game screen; start-up, once.
void chatInit();
void chatOpen();    // slides the panel open and focuses the line
// Focus back to the game, the line cleared, the chat and console panels slid shut (the end of a submit,
// and the menus' cancel step while the line has the focus).
void chatClose();
// The panel's and the line's widths for the window; the inventory's width stays free beside them.
void chatResize();
// A sent line joins the history as its newest entry (cut to 255 characters); the oldest of 8 falls out.
void chatHistoryPush(const char *text);

void handlerChatSubmit(widget *w);
void handlerChatBlur(widget *w);
void handlerChatSelectPrev(widget *w);
void handlerChatSelectNext(widget *w);

void chatReset();   // widgets forgotten, history and services cleared (tests)
