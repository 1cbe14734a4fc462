// The script console sliding in from the top: a log and an input line whose Lumil expressions the client
// evaluates in its root closure and echoes with their results; bracket colouring, recall of earlier inputs,
// completion of symbol names with their descriptions, and requests evaluated on the server.
#pragma once
#include "common/game/util.h"
#include "common/script/value.h"

struct textMesh;
struct widget;

constexpr int LISP_COMPLETIONS_MAX = 32;

extern widget *lispPanel, *lispLog, *lispInput;
extern bool lispPanelVisible;   // the console is open
extern int lispHistoryActive;   // log entry last recalled into the input, -1 none
extern char lispAutoCompleteList[LISP_COMPLETIONS_MAX][16];
extern int lispAutoCompleteLen, lispAutoCompleteSelection;   // selection -1 none
extern int lispAutoCompleteStart, lispAutoCompleteEnd;       // the word's bounds in the input
extern char lispAutoCompleteDescription[256];
extern char lispAutoCompleteDescriptionSymbol[16];
extern int lispInputCheckCountdown;   // frames to the next completion lookup; -1 idle

// The sender of a remote evaluation (lispRecvSExpr): request id 1..255 and the write form of the
// (begin ...) form; the client program points it at the network's.
struct consoleServicesT {
	bool (*sendSExpr)(u8 id, const char *text);
};
extern consoleServicesT consoleServices;

// The panel, log and input under rootMenu, after the chat panel; start-up, once.
void lispPanelInit();
void lispPanelOpen();    // slides open, focuses the input, marks the console open
// Slides shut and marks it closed; the menus' cancel step then gives the game screen the focus.
void lispPanelClose();
void lispPanelResize();  // width for the window, and the height goal while open
// Input handling, on every event while a console line has the focus: the lookup runs two frames later.
void lispPanelAutocompleteTrigger();
// Once per frame from the interface pass: the countdown, the lookup and the selected name's description.
void lispPanelCheckAutoComplete();

// Reads text and evaluates each form in the client's root closure; the display form of the last result
// without its surrounding blanks and double quotes, in a buffer the next call reuses.
const char *lispPanelEval(const char *text);
// The server's answer to request "SEv%03u": it replaces the log line that shows that name.
void lispPanelShowReply(const char *name, const char *text);
// The work of the "s" native: sends (begin . args) unevaluated to the server and returns the symbol
// SEv001..SEv255 that the reply will replace in the log.
lVal *lispPanelSEval(lClosure *c, lVal *args);

void handlerLispSubmit(widget *w);
void handlerLispSelectPrev(widget *w);
void handlerLispSelectNext(widget *w);

// A console line from (x, y): prompt (with its background for the input line), bracket-depth colours
// (selected characters [selLo, selHi) brighter), colour escapes, ghost closing brackets; nothing at or past
// limitX. The focused input line also shows the completion list and the description.
struct lispLineStyle {
	int size;
	int limitX;
	bool prompt;    // the λ> prompt before the text
	bool input;     // the input line: prompt background, selection and completion
	bool focused;
	int selLo, selHi;
};
void widgetDrawLispLine(textMesh *m, int x, int y, const char *text, const lispLineStyle &style);
// The log widget's entries, newest at the bottom, from the widget walk.
void lispLogDraw(textMesh *m, const widget *w, int x, int y, int width, int height);

void lispPanelReset();   // widgets forgotten, completion and request ids back to the start (tests)
