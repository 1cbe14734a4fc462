// The script console: evaluation and its log, recall, completion, remote requests and their replies, and
// the bracket-coloured drawing of its lines.
#include "client/ui/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/game/focus.h"
#include "client/render/gfx.h"
#include "client/render/textmesh.h"
#include "client/ui/textinput.h"
#include "client/ui/widget.h"
#include "common/script/eval.h"
#include "common/script/natives.h"
#include "common/script/printer.h"
#include "common/script/reader.h"
#include "common/script/root.h"

// Evaluates typed expressions in the root closure and keeps each input and its result as text
// entries in a log widget, which also serves as the recall history and as the place where server
// replies land. An entry's first character, '>' or a blank, tells recall, reply matching and
// drawing what it is, so whatever writes to the log must keep that form. Input events arm a
// countdown, and the per-frame check then runs the lookup. Submit and the two select handlers act
// on an open completion list before they act on the line. lispPanelInit has to run before the
// panel is opened.
widget *lispPanel, *lispLog, *lispInput;
bool lispPanelVisible = false;
int lispHistoryActive = -1;
char lispAutoCompleteList[LISP_COMPLETIONS_MAX][16];
int lispAutoCompleteLen = 0, lispAutoCompleteSelection = -1;
int lispAutoCompleteStart = 0, lispAutoCompleteEnd = 0;
char lispAutoCompleteDescription[256];
char lispAutoCompleteDescriptionSymbol[16];
int lispInputCheckCountdown = -1;
consoleServicesT consoleServices;

static char lastLookup[16];   // the word the list was built for
static u8 sEvalID;            // the last remote request's id

// Does nothing without rootMenu or when the panel already exists, so a second call cannot build a
// second console. The log and the input are each allowed to fail on their own; the panel then
// stays without that child.
void lispPanelInit() {
	if (!rootMenu || lispPanel) return;
	lispPanel = widgetNew(WT_PANEL);
	if (!lispPanel) return;
	lispPanel->x = 64, lispPanel->y = 0, lispPanel->w = screenWidth - 128, lispPanel->h = 0;
	lispPanel->flags |= WF_HIDDEN;
	widgetChild(rootMenu, lispPanel);
	lispLog = widgetNew(WT_TEXT_LOG);
	if (lispLog) {
		lispLog->w = -1, lispLog->h = -32;
		lispLog->flags |= WF_LISP;
		widgetChild(lispPanel, lispLog);
	}
	lispInput = widgetNew(WT_TEXT_INPUT);
	if (lispInput) {
		lispInput->x = 0, lispInput->y = -1, lispInput->w = -1, lispInput->h = 32;
		lispInput->flags |= WF_LISP;
		// Bound newest first: the list runs selectNext, selectPrev, submit.
		widgetBind(lispInput, "submit", handlerLispSubmit);
		widgetBind(lispInput, "selectPrev", handlerLispSelectPrev);
		widgetBind(lispInput, "selectNext", handlerLispSelectNext);
		widgetChild(lispPanel, lispInput);
	}
}

void lispPanelOpen() {
	widgetSlideH(lispPanel, screenHeight - 156);
	widgetFocus(lispInput);
	lispPanelVisible = true;
}

void lispPanelClose() {
	widgetSlideH(lispPanel, 0);
	lispPanelVisible = false;
}

void lispPanelResize() {
	if (!lispPanel) return;
	lispPanel->w = screenWidth - 128;
	// Only an open console gets a new height goal; sliding a closed one here would bring it into
	// view while lispPanelVisible still says false.
	if (lispPanelVisible) widgetSlideH(lispPanel, screenHeight - 128);
}

static bool trimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"'; }

// Reads the whole text into a list of forms first, then evaluates them in order and keeps only the
// last value. A missing root closure or null text gives an empty string. The returned pointer may
// lie past the start of the static buffer, since leading blanks and quotes are stepped over, so a
// caller must copy the text before evaluating again.
const char *lispPanelEval(const char *text) {
	static char result[4096];
	result[0] = 0;
	if (!clRoot || !text) return result;
	lVal *last = nullptr;
	for (lVal *forms = lRead(text); lIsPair(forms); forms = lCdr(forms)) last = lEval(clRoot, lCar(forms));
	lSDisplayVal(last, result, result + sizeof result);
	char *s = result;
	while (*s && trimmed(*s)) s++;
	size_t n = strlen(s);
	while (n && trimmed(s[n - 1])) n--;
	s[n] = 0;
	return s;
}

static char *inputText() { return lispInput ? static_cast<char *>(lispInput->data) : nullptr; }

static void clearCompletions() {
	lispAutoCompleteLen       = 0;
	lispAutoCompleteSelection = -1;
}

// The selected name in place of the word around the cursor; the word then counts as looked up, so the
// list does not come back for the name just completed.
static void insertCompletion(char *text) {
	const char *name = lispAutoCompleteList[lispAutoCompleteSelection];
	// A name may fill all 16 bytes without a terminator, hence the bounded length here and the
	// explicit precision in the format below.
	const int len = (int)strnlen(text, TEXT_INPUT_LEN - 1), nl = (int)strnlen(name, 16);
	int lo = lispAutoCompleteStart, hi = lispAutoCompleteEnd;
	// The word's bounds date from the last lookup and the text may have become shorter since, so
	// they are clamped to the present length. If they cross, or the result would not fit with its
	// terminator, the text stays as it is and only the list closes.
	if (lo < 0) lo = 0;
	if (hi > len) hi = len;
	if (lo <= hi && len - (hi - lo) + nl < (int)TEXT_INPUT_LEN) {
		char out[TEXT_INPUT_LEN];
		// Built in a separate buffer because text is the widget's own data, which the replacement
		// overwrites. With "(pri 1)", bounds 1 and 4 and the name "print", the parts are "(",
		// "print" and " 1)", and the cursor lands at 1 + 5 = 6, right behind the name.
		snprintf(out, sizeof out, "%.*s%.*s%s", lo, text, nl, name, text + hi);
		textInputReplace(lispInput, out, TEXT_INPUT_LEN - 1);
		textInputCursorPos = lo + nl;
		// Zero-filled and cut to 15 bytes exactly as lookup builds its key, because the two are
		// compared over all 16 bytes.
		memset(lastLookup, 0, sizeof lastLookup);
		memcpy(lastLookup, name, nl < 15 ? nl : 15);
	}
	clearCompletions();
}

// With a completion selected, the first submit only inserts the name and a second one evaluates
// the line. Otherwise the input is logged behind "> " and its result behind two blanks, the
// prefixes by which recall, lispPanelShowReply and lispLogDraw tell them apart.
void handlerLispSubmit(widget *) {
	char *text = inputText();
	if (!text || !text[0]) return;
	if (lispAutoCompleteLen > 0 && lispAutoCompleteSelection >= 0 && lispAutoCompleteSelection < lispAutoCompleteLen) {
		insertCompletion(text);
		return;
	}
	static char line[8192];
	// The input is logged before it is evaluated, so anything the evaluation itself logs comes
	// after it.
	snprintf(line, sizeof line, "> %s", text);
	widgetAddEntry(lispLog, line);
	const char *result = lispPanelEval(text);
	snprintf(line, sizeof line, "  %s", result);
	widgetAddEntry(lispLog, line);
	// Recall starts over from the newest entry after each submitted line.
	lispHistoryActive = -1;
	textInputReplace(lispInput, "", 0);
}

// Earlier inputs from the log (results, which begin with a blank, are skipped): dir 1 older, -1 newer;
// stepping past the newest clears the line.
static void recall(widget *w, int dir) {
	for (int i = lispHistoryActive + dir;; i += dir) {
		if (i < 0) {
			textInputReplace(w, "", 0);
			lispHistoryActive = 0;
			return;
		}
		if (i > 254) return;
		const char *e = widgetLogEntry(lispLog, i);
		// An empty slot marks the end of the history; the line and the index stay as they were, so
		// pressing on at the oldest input changes nothing.
		if (!e || !e[0]) return;
		if (e[0] == ' ') continue;
		// Cuts the "> " prefix by its blank, which gives back the text as it was typed.
		const char *space = strchr(e, ' ');
		textInputReplace(w, space ? space + 1 : "", 253);
		lispHistoryActive = i;
		return;
	}
}

// While the list is open this moves the selection upwards on screen, since completionList puts
// index 0 nearest the line. The value -1, nothing selected, is part of the cycle: with three names
// it runs -1, 0, 1, 2, -1.
void handlerLispSelectPrev(widget *w) {
	if (lispAutoCompleteLen > 0) {
		if (++lispAutoCompleteSelection >= lispAutoCompleteLen) lispAutoCompleteSelection = -1;
		return;
	}
	recall(w, 1);
}

void handlerLispSelectNext(widget *w) {
	if (lispAutoCompleteLen > 0) {
		// The same cycle backwards: from -1 the step gives -2, which wraps to the last name.
		if (--lispAutoCompleteSelection < -1) lispAutoCompleteSelection = lispAutoCompleteLen - 1;
		return;
	}
	recall(w, -1);
}

// Every call sets the countdown anew. The check takes it from 1 to 0 in one frame and from 0 to -1
// in the next, where the lookup runs.
void lispPanelAutocompleteTrigger() { lispInputCheckCountdown = 1; }

static bool wordEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '(' || c == ')' || c == '\'' || c == '"'; }

// Widens from the cursor to both sides until a delimiter, so a cursor inside a word takes the
// whole word: in "(foo bar" with the cursor at 6, the bounds become 5 and 8 and the key "bar".
static void lookup(const widget *w) {
	const char *t = static_cast<const char *>(w->data);
	if (!t) return;
	const int len = (int)strnlen(t, TEXT_INPUT_LEN - 1);
	const int c   = textInputCursorPos < 0 ? 0 : textInputCursorPos > len ? len : textInputCursorPos;
	int start = c, end = c;
	while (start > 0 && !wordEnd(t[start - 1])) start--;
	while (end < len && !wordEnd(t[end])) end++;
	// Stored before the comparison below can return, because the same word may have moved within
	// the line and insertCompletion needs its present place.
	lispAutoCompleteStart = start;
	lispAutoCompleteEnd   = end;
	char key[16]          = {};
	memcpy(key, t + start, end - start < 15 ? end - start : 15);
	// An unchanged word keeps its list and selection; without this, each cursor movement inside
	// the word would drop the selection.
	if (memcmp(key, lastLookup, sizeof key) == 0) return;
	memcpy(lastLookup, key, sizeof key);
	clearCompletions();
	// Words of fewer than two characters get no list, and the one from the previous word has
	// already been cleared.
	if (end - start < 2 || !clRoot) return;
	lVal *matches = lMatchClosureSym(lClosureIndex(clRoot), lValSymS(key));
	for (lVal *l = matches; lIsPair(l) && lispAutoCompleteLen < LISP_COMPLETIONS_MAX; l = lCdr(l))
		if (const lVal *s = lCar(l); lIsSym(s)) memcpy(lispAutoCompleteList[lispAutoCompleteLen++], s->vSym, 16);
	// A sole match is selected at once, so submitting completes it without a select step.
	if (lispAutoCompleteLen == 1) lispAutoCompleteSelection = 0;
}

// Runs on every frame with a selection, so the name already described is remembered and the
// evaluation happens only when it changes. The text is copied out of lispPanelEval's buffer, cut
// to 255 characters.
static void describeSelection() {
	const char *name = lispAutoCompleteList[lispAutoCompleteSelection];
	if (memcmp(name, lispAutoCompleteDescriptionSymbol, 16) == 0) return;
	memcpy(lispAutoCompleteDescriptionSymbol, name, 16);
	char request[128];
	snprintf(request, sizeof request, "(describe \"%.16s\")", name);
	snprintf(lispAutoCompleteDescription, sizeof lispAutoCompleteDescription, "%.255s", lispPanelEval(request));
}

// The countdown runs whatever has the focus, but the lookup needs a focused text input flagged
// WF_LISP. Without a valid selection the description and its remembered name are emptied, so
// selecting the same name later evaluates it afresh.
void lispPanelCheckAutoComplete() {
	if (lispInputCheckCountdown >= 0 && --lispInputCheckCountdown == -1) {
		const widget *f = widgetFocused;
		if (f && f->type == WT_TEXT_INPUT && (f->flags & WF_LISP)) lookup(f);
	}
	if (widgetFocused && lispAutoCompleteLen > 0 && lispAutoCompleteSelection >= 0 &&
	    lispAutoCompleteSelection < lispAutoCompleteLen) {
		describeSelection();
		return;
	}
	lispAutoCompleteDescription[0] = 0;
	memset(lispAutoCompleteDescriptionSymbol, 0, sizeof lispAutoCompleteDescriptionSymbol);
	if (!widgetFocused) lispInputCheckCountdown = -1;
}

lVal *lispPanelSEval(lClosure *, lVal *args) {
	static char text[8192];
	lSWriteVal(lCons(lValSym("begin"), args), text, text + sizeof text);
	// Ids run from 1 to 255 and then return to 1; 0 is never sent.
	sEvalID = sEvalID >= 255 ? 1 : sEvalID + 1;
	if (consoleServices.sendSExpr) consoleServices.sendSExpr(sEvalID, text);
	char name[16];
	// Always six characters, as in "SEv007" for id 7, which is the length lispPanelShowReply
	// compares. The symbol is returned even when no sender is set.
	snprintf(name, sizeof name, "SEv%03u", sEvalID);
	return lValSym(name);
}

// Looks for a result entry whose text, after its blanks, starts with the request's name, and swaps
// the string in its slot, so the answer appears where the placeholder stood. Inputs are passed
// over, even if they contain such a name.
void lispPanelShowReply(const char *name, const char *text) {
	char **entries = lispLog ? static_cast<char **>(lispLog->data) : nullptr;
	for (u32 i = 0; entries && i < TEXT_LOG_ENTRIES; i++) {
		const char *e = entries[i];
		if (!e || e[0] != ' ') continue;
		while (*e == ' ') e++;
		if (strncmp(e, name, 6) != 0) continue;
		// Two blanks and the terminator: "42" needs 5 bytes. The blanks keep the entry marked as a
		// result.
		const size_t n = strlen(text) + 3;
		char *line     = static_cast<char *>(malloc(n));
		if (!line) return;
		snprintf(line, n, "  %s", text);
		// The log's entries are heap strings, so the old one is freed and the new one handed over.
		// A failed allocation has returned earlier, with the old line intact.
		free(entries[i]);
		entries[i] = line;
		return;
	}
	fprintf(stderr, "Couldn't match SExpr Reply %s - %s\n", name, text);
}

// Bracket depths 0..7, then the same brighter for selected characters.
static constexpr u32 depthColours[16] = {
	0x00000000, 0x60ff8040, 0x608040ff, 0x6040ff80, 0x6040f0f0, 0x6080ff40, 0x604080ff, 0x60ff40ff,
	0x60ffffff, 0xa0ff8040, 0xa08040ff, 0xa040ff80, 0xa040f0f0, 0xa080ff40, 0xa04080ff, 0xa0ff40ff,
};

// The bytes of a colour escape at p (its colour into fg), as the text layout reads them; 1 for a lone ESC.
static int colourEscape(const char *p, u32 *fg) {
	// Each test reads one byte further only if the one before matched, so a sequence cut off by
	// the end of the text is never read past its terminator.
	if (p[1] == '[' && p[2] == '0' && p[3] == 'm') {
		*fg = TEXT_MESH_WHITE;
		return 4;
	}
	// The first digit chooses the normal or the bright half of the palette: ESC[1;31m gives index
	// 8 * 1 + 1 = 9.
	const bool bright = p[1] == '[' && (p[2] == '0' || p[2] == '1') && p[3] == ';' && p[4] == '3';
	if (bright && p[5] >= '0' && p[5] <= '7' && p[6] == 'm') {
		*fg = colorPalette[8 * (p[2] - '0') + (p[5] - '0')];
		return 7;
	}
	return 1;
}

static void glyph(textMesh *m, int x, int y, int size, int c, u32 fg, u32 bg1, u32 bg2) {
	if (bg1 >> 24 || bg2 >> 24) textMeshHGradient(m, x, y, 8 * size, 8 * size, bg1, bg2);
	textMeshAddGlyph(m, x, y, size, c, fg, 0);
}

static void completionList(textMesh *m, int wordX, int y, int size) {
	for (int i = 0; i < lispAutoCompleteLen; i++) {
		// Rows stack upwards from the line, index 0 lowest; at size 2 they start 20 and 40 pixels
		// above it. The first row that would cross the window's top ends the list.
		const int ry = y - (i + 1) * 10 * size;
		if (ry < 0) break;
		const bool sel = i == lispAutoCompleteSelection;
		const u32 c1 = sel ? 0xc0b86030 : (i & 1) ? 0xb0909090 : 0xb0808080;
		const u32 c2 = sel ? 0xe0a05028 : (i & 1) ? 0xd0a0a0a0 : 0xd0606060;
		textMeshVGradient(m, wordX - 8 * size, ry, 144 * size, 10 * size, c1, c2);
		const u32 fg = m->fgc;
		m->fgc       = sel ? 0xff3950f0 : 0xfff8f0ea;
		textMeshPrintfPS(m, wordX, ry + size, size, "%.16s", lispAutoCompleteList[i]);
		m->fgc = fg;
	}
}

// Measures the longest line and the line count first, so the box can be drawn beneath the text. At
// size 2, "ab" above "cde" gives 3 columns and 2 lines: a box 3 * 16 + 16 = 64 wide and 16 + 16 +
// 8 = 40 high.
static void description(textMesh *m, int x, int y, const lispLineStyle &st) {
	const char *d = lispAutoCompleteDescription;
	int cols = 0, col = 0, lines = 1;
	for (const char *p = d; *p; p++) {
		if (*p == '\n') lines++, col = 0;
		else if (++col > cols) cols = col;
	}
	const int dy = y + 16 * st.size, gw = 8 * st.size;
	int w        = cols * gw + gw;
	if (x + w > st.limitX) w = st.limitX - x;
	textMeshVGradient(m, x - gw / 2, dy - st.size * 2, w, 16 * (lines - 1) + gw + st.size * 4, 0xb0808080, 0xd0606060);
	// Drawn with input and focused off, so this call does not come back here for the description.
	widgetDrawLispLine(m, x, dy, d, {st.size, st.limitX, false, false, false, -1, -1});
}

// Walks the bytes once, carrying colour and bracket depth along. Each glyph's background runs from
// the depth before it to the depth after it, so in "(a)" the brackets shade from 0 to 1 and back
// while the letter stays at 1. The mesh's font is put back at the end.
void widgetDrawLispLine(textMesh *m, int x, int y, const char *text, const lispLineStyle &st) {
	if (!m || !text) return;
	const int size = st.size, gw = 8 * size, oldFont = m->font;
	m->font        = 1;
	if (st.input) {
		const int bx = x - 4 * size, by = y - 4 * size, bw = 24 * size, bh = 16 * size;
		textMeshVGradient(m, bx, by, bw, bh, 0xa01030ff, 0x800410e0);
		textMeshVGradient(m, bx + bw - 2, by, 2, bh, 0x800410e0, 0xa01030ff);
	}
	int tx = x;
	if (st.prompt) {
		glyph(m, x, y, size, 20, 0xffff8040, 0, 0);
		glyph(m, x + gw, y, size, '>', 0xffff8040, 0, 0);
		tx = x + 3 * gw;
	}
	u32 fg    = TEXT_MESH_WHITE;
	int depth = 0, cx = tx, cy = y;
	for (int i = 0; text[i];) {
		const u8 c = (u8)text[i];
		if (c == '\n') {
			// A line break keeps the depth, so brackets opened on one line still tint the next.
			cx = tx, cy += 16, i++;
			continue;
		}
		if (c == 27) {
			i += colourEscape(text + i, &fg);
			continue;
		}
		// A lambda is two bytes in UTF-8 but takes one glyph and one column.
		const bool lambda = c == 0xCE && (u8)text[i + 1] == 0xBB;
		const int base    = st.input && i >= st.selLo && i < st.selHi ? 8 : 0;
		// Masking with 7 repeats the colours from the eighth level on and also keeps the index in
		// range when surplus closing brackets make the depth negative.
		const u32 before  = depthColours[base + (depth & 7)];
		if (c == '(') depth++;
		else if (c == ')') depth--;
		// Glyphs past the limit are left out while the walk goes on, since a later line break
		// returns to the left edge and the depth must still be counted.
		if (cx < st.limitX) glyph(m, cx, cy, size, lambda ? 20 : c, fg, before, depthColours[base + (depth & 7)]);
		cx += gw;
		i += lambda ? 2 : 1;
	}
	// Half the current colour's opacity: 0xff becomes 0x7f.
	const u32 ghost = (fg & 0x00ffffff) | ((fg >> 25) << 24);
	// One faint closing bracket for each one still open, so "(a (b" shows two. They exist only in
	// the drawing, not in the text.
	for (; depth > 0 && cx < st.limitX; cx += gw) {
		const u32 c1 = depthColours[depth & 7] >> 1;
		depth--;
		glyph(m, cx, cy, size, ')', ghost, c1, depthColours[depth & 7] >> 1);
	}
	if (st.input && st.focused) {
		completionList(m, tx + gw * lispAutoCompleteStart, y, size);
		if (lispAutoCompleteDescription[0]) description(m, tx, y, st);
	}
	m->font = oldFont;
}

// Lays entries out from the bottom edge upwards, 16 pixels per text line, until an empty slot or
// the top. The topmost entry may therefore begin above y.
void lispLogDraw(textMesh *m, const widget *w, int x, int y, int width, int height) {
	textMeshVGradient(m, x, y + height - 2, width, 2, 0xa0301010, 0xa0100000);
	int bottom  = y + height - 2;
	bool stripe = false;
	for (int i = 0; i < (int)TEXT_LOG_ENTRIES && bottom > y; i++) {
		const char *e = widgetLogEntry(w, i);
		if (!e || !e[0]) break;
		int lines = 1;
		for (const char *p = e; *p; p++) lines += *p == '\n';
		const int top  = bottom - 16 * lines;
		const bool in  = e[0] == '>';
		if (stripe) textMeshVGradient(m, x, top, width, bottom - top, 0x40301010, 0x40100000);
		// The 48 pixels match the prompt's three glyphs at size 2, which lines results up with the
		// inputs. The two-byte prefix is skipped, but an entry of one byte only steps to its
		// terminator.
		widgetDrawLispLine(m, in ? x : x + 48, top, e[1] ? e + 2 : e + 1, {2, x + width, in, false, false, -1, -1});
		// Toggled after an input, which sits above its results, so both share one background and
		// the next older group gets the other.
		if (in) stripe = !stripe;
		bottom = top;
	}
}

// Drops the widget pointers without freeing the widgets; with lispPanel null, lispPanelInit can
// build again. The sender is cleared too and must be set anew before requests go out.
void lispPanelReset() {
	lispPanel = lispLog = lispInput = nullptr;
	lispPanelVisible  = false;
	lispHistoryActive = -1;
	memset(lispAutoCompleteList, 0, sizeof lispAutoCompleteList);
	clearCompletions();
	lispAutoCompleteStart = lispAutoCompleteEnd = 0;
	lispAutoCompleteDescription[0]              = 0;
	memset(lispAutoCompleteDescriptionSymbol, 0, sizeof lispAutoCompleteDescriptionSymbol);
	memset(lastLookup, 0, sizeof lastLookup);
	lispInputCheckCountdown = -1;
	consoleServices         = {};
	sEvalID                 = 0;
}
