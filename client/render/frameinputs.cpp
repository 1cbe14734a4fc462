// Gap: definitions held here until their owners exist (see frameinputs.h); zero at load, set by their owners.
#include "client/render/frameinputs.h"

i32 connectionState   = 0;
u8 gameRunning        = 0;
u32 gameTime          = 0;
u8 cloudDensityMin    = 0;
u8 optionThirdPerson  = 0;
int screenRefreshRate = 0;
