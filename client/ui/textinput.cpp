// Editing and drawing of the focused one-line text field.
#include "client/ui/textinput.h"

#include <cstring>

#include "client/game/focus.h"
#include "client/render/textmesh.h"
#include "client/ui/console.h"
#include "client/ui/widget.h"

// Edits the text of the focused text input and draws such fields. The characters live in the
// widget's own buffer, while cursor, mark and length exist once, for whichever field has the
// focus. Editing functions fetch the buffer through focusedBuffer and pass it to keepInRange
// before they trust those offsets. textInputKey sends keys to the same functions that serve typed
// text, so a paste ends up in textInputAppend with its length limit and its event. The started
// flag makes the platform's start and stop hooks run only when the mode really changes.
i32 textInputCursorPos = 0;
i32 textInputMark      = -1;
i32 textInputBufferLen = 0;
bool textInputStarted  = false;
textInputPlatformT textInputPlatform;

// One byte of the buffer is kept for the closing NUL.
static constexpr i32 TEXT_MAX = (i32)TEXT_INPUT_LEN - 1;

static char *focusedBuffer() {
	// The type is tested before data is used as text, because other widget types keep other things
	// there, such as an item in an item slot.
	if (!widgetFocused || widgetFocused->type != WT_TEXT_INPUT) return nullptr;
	return static_cast<char *>(widgetFocused->data);
}

static void modeStart() {
	if (textInputStarted) return;
	// The flag is set even without a hook, so the rest of the code works the same with no platform
	// attached.
	textInputStarted = true;
	if (textInputPlatform.start) textInputPlatform.start();
}

static void modeStop() {
	if (!textInputStarted) return;
	textInputStarted = false;
	if (textInputPlatform.stop) textInputPlatform.stop();
}

// Owners write into the buffer (clearing it after a submit, recalling history); the editing state never
// points past what the buffer holds.
static void keepInRange(const char *buf) {
	const i32 len = (i32)strnlen(buf, TEXT_MAX);
	// Only a text that became shorter is noticed here. If the owner empties a field with length 5,
	// cursor 5 and mark 2, all three become 0. A mark of -1 passes untouched and still means none.
	if (textInputBufferLen > len || textInputBufferLen < 0) textInputBufferLen = len;
	if (textInputCursorPos > textInputBufferLen || textInputCursorPos < 0) textInputCursorPos = textInputBufferLen;
	if (textInputMark > textInputBufferLen) textInputMark = textInputBufferLen;
}

static void toEnd(const widget *w) {
	textInputMark      = -1;
	// A field without a buffer counts as empty.
	textInputBufferLen = w->data ? (i32)strnlen(static_cast<const char *>(w->data), TEXT_MAX) : 0;
	textInputCursorPos = textInputBufferLen;
}

void textInputFocus(widget *w) {
	textInputMark = -1;
	if (w && w->type == WT_TEXT_INPUT) toEnd(w);
	modeStart();
}

void textInputBlur(widget *w) {
	// The pointer leaving a field emits "blur" too; stopping the mode then would drop the text of the next
	// key (the platform makes no text events while it is off) and move the cursor to the end.
	if (!w || w != widgetLosingFocus) return;
	textInputBufferLen = 0;
	textInputCursorPos = 0;
	modeStop();
}

void textInputBegin() {
	// Called on every event, so it must do nothing while the mode runs; otherwise the cursor would
	// jump to the end each time.
	if (textInputStarted || !focusedBuffer()) return;
	toEnd(widgetFocused);
	modeStart();
}

void textInputReplace(widget *w, const char *text, size_t maxLen) {
	if (!w || w->type != WT_TEXT_INPUT || !w->data) return;
	char *buf       = static_cast<char *>(w->data);
	if (maxLen > (size_t)TEXT_MAX) maxLen = TEXT_MAX;
	const size_t n  = text ? strnlen(text, maxLen) : 0;
	// memmove allows text to point into the same buffer. A null text has n = 0 and just clears the
	// field.
	memmove(buf, text ? text : "", n);
	buf[n] = 0;
	// The global cursor and length describe the focused field, so for another field only its
	// buffer changes.
	if (w != widgetFocused) return;
	toEnd(w);
	modeStart();
}

void textInputDelSelection() {
	char *buf = focusedBuffer();
	if (buf && textInputMark >= 0) {
		keepInRange(buf);
		// The selection runs from lo up to, but not including, hi. In "abcdef" with mark 1 and
		// cursor 4, the 2 bytes of "ef" move to offset 1, leaving "aef" with length 3 and the
		// cursor at 1.
		const i32 lo = textInputCursorPos < textInputMark ? textInputCursorPos : textInputMark;
		const i32 hi = textInputCursorPos < textInputMark ? textInputMark : textInputCursorPos;
		if (hi > lo) {
			memmove(buf + lo, buf + hi, (size_t)(textInputBufferLen - hi));
			textInputBufferLen -= hi - lo;
			// The move above copies only the characters, not the NUL, so the end has to be written
			// anew.
			buf[textInputBufferLen] = 0;
			textInputCursorPos      = lo;
		}
	}
	textInputMark = -1;
}

// A mark that sits on the cursor spans no characters and does not count.
static bool hasSelection() { return textInputMark >= 0 && textInputMark != textInputCursorPos; }

void textInputAppend(const char *text) {
	char *buf = focusedBuffer();
	if (!buf || !text) return;
	// The console's toggle key, typed while its panel still slides, is not text.
	const widget *parent = widgetFocused->parent;
	if (strcmp(text, "`") == 0 && parent && (parent->flags & WF_ANIM)) return;
	keepInRange(buf);
	// The selection goes first, so that the space it frees counts in the length limit below.
	if (textInputMark >= 0) textInputDelSelection();
	i32 n = (i32)strnlen(text, 256);
	// Cuts the text to the space left: with a limit of 255 and 250 characters present, 5 of 10 new
	// ones go in. In a full field n is 0.
	if (textInputBufferLen + n > TEXT_MAX) n = TEXT_MAX - textInputBufferLen;
	// The tail moves up before the new text is written into the gap. For "abef" with the cursor at
	// 2 and "cd" typed, "ef" moves to offset 4, then "cd" fills 2 and 3; the cursor ends at 4.
	memmove(buf + textInputCursorPos + n, buf + textInputCursorPos, (size_t)(textInputBufferLen - textInputCursorPos));
	memcpy(buf + textInputCursorPos, text, (size_t)n);
	textInputBufferLen += n;
	textInputCursorPos = textInputCursorPos + n < TEXT_MAX ? textInputCursorPos + n : TEXT_MAX;
	buf[textInputBufferLen] = 0;
	// Sent last, so that handlers see the finished, terminated text.
	widgetEmit(widgetFocused, "change");
}

void textInputBackspace(int offset) {
	char *buf = focusedBuffer();
	if (!buf) return;
	keepInRange(buf);
	if (hasSelection()) {
		textInputDelSelection();
		return;
	}
	// A mark on the cursor selects nothing; the key then deletes as without one.
	textInputMark = -1;
	// p is the offset just after the character to remove. In "abc" with the cursor at 1, offset 0
	// gives p = 1 and removes "a"; offset 1 gives p = 2 and removes "b", with the cursor staying
	// at 1.
	const i32 p   = textInputCursorPos + offset;
	// Backspace at the start and Delete at the end have nothing to remove.
	if (p == 0 || p > textInputBufferLen) return;
	memmove(buf + p - 1, buf + p, (size_t)(textInputBufferLen - p));
	textInputBufferLen--;
	textInputCursorPos      = p - 1;
	buf[textInputBufferLen] = 0;
	widgetEmit(widgetFocused, "change");
}

void textInputCopy() {
	const char *buf = focusedBuffer();
	if (!buf || textInputMark < 0) return;
	keepInRange(const_cast<char *>(buf));
	const i32 lo = textInputCursorPos < textInputMark ? textInputCursorPos : textInputMark;
	const i32 hi = textInputCursorPos < textInputMark ? textInputMark : textInputCursorPos;
	// An empty selection leaves the clipboard as it was.
	if (hi <= lo) return;
	char tmp[TEXT_INPUT_LEN];
	// keepInRange limits hi to TEXT_MAX, so the piece and its NUL fit in tmp.
	memcpy(tmp, buf + lo, (size_t)(hi - lo));
	tmp[hi - lo] = 0;
	if (textInputPlatform.clipboardSet) textInputPlatform.clipboardSet(tmp);
}

static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Gives the first non-blank of the whole line, not of the word at the cursor. When the cursor is
// already there or before it, the result is 0, so repeated presses alternate: in "  ab" the cursor
// goes from 4 to 2, then to 0.
static i32 wordStart(const char *buf) {
	for (i32 i = 0; i < textInputBufferLen; i++)
		if (!isBlank(buf[i])) return i < textInputCursorPos ? i : 0;
	return 0;
}

// The mirror of wordStart: in "ab  " the cursor goes from 0 to 2, just after the last non-blank,
// and from 2 to 4.
static i32 wordEnd(const char *buf) {
	for (i32 i = textInputBufferLen - 1; i >= 0; i--)
		if (!isBlank(buf[i])) return i + 1 > textInputCursorPos ? i + 1 : textInputBufferLen;
	return textInputBufferLen;
}

static void paste() {
	char clip[TEXT_INPUT_LEN + 1];
	if (textInputPlatform.clipboardGet && textInputPlatform.clipboardGet(clip, sizeof clip)) textInputAppend(clip);
}

// True means the key is used up, even when it changed nothing, such as Left at offset 0.
bool textInputKey(textInputKeyCode key, bool shift, bool ctrl) {
	char *buf = focusedBuffer();
	if (!buf) return false;
	keepInRange(buf);
	switch (key) {
	case TIK_BACKSPACE: textInputBackspace(0); return true;
	case TIK_DELETE: textInputBackspace(1); return true;
	case TIK_INSERT: paste(); return true;
	case TIK_LEFT:
	case TIK_RIGHT:
	case TIK_HOME:
	case TIK_END:
		// With Shift the mark is dropped at the cursor before the cursor moves: from 3, Shift+Left
		// gives mark 3 and cursor 2, selecting one character. Later Shift moves keep that mark; a
		// move without Shift clears it.
		if (!shift) textInputMark = -1;
		else if (textInputMark < 0) textInputMark = textInputCursorPos;
		if (key == TIK_HOME || (key == TIK_LEFT && ctrl)) textInputCursorPos = wordStart(buf);
		else if (key == TIK_END || (key == TIK_RIGHT && ctrl)) textInputCursorPos = wordEnd(buf);
		else if (key == TIK_LEFT && textInputCursorPos > 0) textInputCursorPos--;
		else if (key == TIK_RIGHT && textInputCursorPos < textInputBufferLen) textInputCursorPos++;
		return true;
	case TIK_A:
	case TIK_C:
	case TIK_X:
	case TIK_V:
		// Without Ctrl these keys are ordinary letters and are left to other handling.
		if (!ctrl) return false;
		if (key == TIK_A) {
			textInputCursorPos = textInputBufferLen;
			textInputMark      = 0;
		} else if (key == TIK_C) {
			textInputCopy();
		} else if (key == TIK_X) {
			textInputCopy();
			textInputBackspace(0);
		} else {
			paste();
		}
		return true;
	}
	return false;
}

void textInputDraw(widget *w, textMesh *m, int x, int y, int width, int height) {
	// K is the glyph scale and M the line height, 8 * K; a column is 8 * K pixels wide too.
	int K = 2, M = 16;
	if ((w->flags & (WF_SMALL | WF_BIG)) == (WF_SMALL | WF_BIG)) K = 8, M = 64;
	else if (w->flags & WF_BIG) K = 4, M = 32;
	else if (w->flags & WF_SMALL) K = 1, M = 8;
	const bool focused = w == widgetFocused;
	textMeshSolidBox(m, x + 1, y + 1, width - 1, height - 2, focused ? 0xff292929 : 0xff333333);
	textMeshSolidBox(m, x + 1, y, width - 2, 1, 0xff222222);
	textMeshSolidBox(m, x, y + 1, 1, height - 2, 0xff222222);
	textMeshSolidBox(m, x + 1, y + height - 1, width - 2, 1, 0xff555555);
	textMeshSolidBox(m, x + width - 1, y + 1, 1, height - 2, 0xff555555);

	const char *text = static_cast<const char *>(w->data);
	const int tx = x + 8, ty = y + (height - 16) / 2;
	// mx is the mesh's right limit. It is narrowed for this field and put back at the end, because
	// the mesh is shared with the widgets drawn later.
	const int oldMx = m->mx;
	m->mx           = x + width - M;
	const bool lisp = (w->flags & WF_LISP) != 0;
	if (lisp) {
		const i32 lo = textInputMark < 0 ? -1 : textInputCursorPos < textInputMark ? textInputCursorPos : textInputMark;
		const i32 hi = textInputMark < 0 ? -1 : textInputCursorPos < textInputMark ? textInputMark : textInputCursorPos;
		widgetDrawLispLine(m, tx, ty, text ? text : "", {K, m->mx, true, true, focused, focused ? lo : -1, focused ? hi : -1});
	} else if (text && text[0]) {
		textMeshPrintfPS(m, tx, ty, K, "%s", text);
	} else if (w->label) {
		const u32 fg = m->fgc;
		// The label stands in for an empty text. Clearing the top bit of its alpha turns 0xff into
		// 0x7f, about half opacity.
		m->fgc       = (fg & 0x00ffffff) | (((fg >> 24) & 0x7f) << 24);
		textMeshPrintfPS(m, tx, ty, K, "%s", w->label);
		m->fgc = fg;
	}
	if (focused) {
		// The cursor fades in and out over 1024 ms: u counts 0..511, giving alpha 128 at both u =
		// 128 and u = 384. The modulo keeps the result within one byte.
		const u64 u = (uiClockMs() / 2) % 512;
		const u32 a = u < 256 ? (u32)u : (u32)((512 - u) % 256);
		const int cx = tx + 8 * K * (textInputCursorPos + (lisp ? 3 : 0));   // after the console's prompt
		if (cx < m->mx) textMeshAddGlyph(m, cx, ty, K, 127, 0x00ffffff | a << 24, 0);
		// A WF_LISP field gets its selection drawn by widgetDrawLispLine, so the box is only for
		// plain fields.
		if (!lisp && textInputMark >= 0) {
			const i32 lo = textInputCursorPos < textInputMark ? textInputCursorPos : textInputMark;
			const i32 hi = textInputCursorPos < textInputMark ? textInputMark : textInputCursorPos;
			if (hi > lo) textMeshSolidBox(m, tx + 8 * K * lo, ty, 8 * K * (hi - lo), M, 0x40ffffff);
		}
	}
	m->mx = oldMx;
}

void textInputReset() {
	textInputCursorPos = 0;
	textInputMark      = -1;
	textInputBufferLen = 0;
	// Sets the flag directly, so the platform's stop hook does not run.
	textInputStarted   = false;
	textInputPlatform  = {};
}
