// The frame loop: one pass per drawn frame, interleaving input, the network exchange, the player's input,
// the fixed-step simulation, drawing, the reaction to a full chunk store and the release of far world cells.
#pragma once

// Work of modules that drive or draw a frame; a null entry does nothing.
struct frameServicesT {
	void (*handleEvents)();   // input events of this frame
	void (*menuUpdate)();     // controller navigation of the menus, outside a game
	void (*playerUpdate)();   // the held input applied to the own character, and its state sent
	void (*renderFrame)();    // the whole frame and the buffer swap
};
extern frameServicesT frameServices;

// Runs frames while quit is clear or a game is running.
void mainloop();
// One pass of the loop.
void mainloopFrame();
// Frees every chungus farther than the view distance plus 256 blocks from the player (centre to centre,
// one exactly that far stays) and tells the server once for each.
void worldFreeFarChungi();
// After a chunk or chungus could not be allocated: the view shrinks by a tenth.
void mainloopOverflowCheck();
