// The one-line text field: editing of the focused text input (cursor, selection mark, length), its keys,
// the clipboard, its drawing, and the platform's text-input mode it starts and stops. Only the focused text
// input is edited, so the editing state is global.
#pragma once
#include "common/game/util.h"

#include <cstddef>

struct textMesh;
struct widget;

extern i32 textInputCursorPos;   // 0..textInputBufferLen
extern i32 textInputMark;        // the selection's other end; -1 none
extern i32 textInputBufferLen;   // length of the focused text (at most 255)
extern bool textInputStarted;    // the platform's text-input mode is running

// The platform under the text field; the client program points these at SDL. Null entries: the mode is only
// recorded here and there is no clipboard.
struct textInputPlatformT {
	void (*start)();   // text events begin
	void (*stop)();
	// Copies the clipboard's text, NUL-terminated and cut to cap - 1 bytes, into out; false when it holds none.
	bool (*clipboardGet)(char *out, size_t cap);
	void (*clipboardSet)(const char *text);
};
extern textInputPlatformT textInputPlatform;

// The editing keys, as input handling hands them over.
enum textInputKeyCode {
	TIK_BACKSPACE, TIK_DELETE, TIK_LEFT, TIK_RIGHT, TIK_HOME, TIK_END, TIK_INSERT, TIK_A, TIK_C, TIK_X, TIK_V,
};

// "focus" and "blur" handlers of every text input (widgetNew binds them): the cursor to the end and the mode
// started, or, when the field loses the focus, everything back to 0 and the mode stopped (the pointer
// leaving it changes nothing).
void textInputFocus(widget *w);
void textInputBlur(widget *w);
// Input handling, on every event while a text input has the focus: when the mode is not running (the
// platform lost it, or a field got the focus without its "focus" event), the cursor goes to the end and the
// mode starts again.
void textInputBegin();
// Inserts text at the cursor, replacing a selection; cut at 255 characters; "change" follows.
void textInputAppend(const char *text);
// offset 0: the character before the cursor (Backspace), 1: the one at it (Delete); a selection instead.
void textInputBackspace(int offset);
void textInputDelSelection();   // no event
// Puts text (at most maxLen characters) into w's buffer; when w has the focus the cursor goes to the end,
// the mark is cleared and the mode started. An empty text clears the field.
void textInputReplace(widget *w, const char *text, size_t maxLen);
void textInputCopy();           // the selection to the clipboard
// An editing key went down; false when the key is not one of them (it goes on to the other key handling).
bool textInputKey(textInputKeyCode key, bool shift, bool ctrl);
// The field inside the rectangle, from the widget walk.
void textInputDraw(widget *w, textMesh *m, int x, int y, int width, int height);

void textInputReset();   // editing state and platform back to nothing (tests)
