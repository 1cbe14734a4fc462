// The natives only the client adds to its root closure (options and display, the own player's state, the
// actions item scripts perform, chat, the console and the remote console, sounds, recipes), the client
// script with the key bindings, and the evaluator the console and the options scripts use.
#pragma once

struct lClosure;

// Registers the 51 client natives into root in their fixed order. Start-up, once, after lispCommonRoot.
void lispAddClientNFuncs(lClosure *root);
// Reads the embedded client script and evaluates it as one (begin ...) form in root.
void clientScriptEval(lClosure *root);
// The embedded client script, NUL-terminated.
const char *clientScriptText();

// Reads text and evaluates each form in the root closure; returns the display form of the last result
// (at most 4095 characters) without leading and trailing blanks and double quotes. The buffer is reused
// by the next call.
const char *lispEval(const char *text);
