// Gap: definitions held here until their owners exist (see frameinputs.h).
#include "client/render/frameinputs.h"

i32 connectionState   = 0;
u8 gameRunning        = 0;
u32 gameTime          = 524288;
u8 cloudDensityMin    = 154;
u8 optionThirdPerson  = 0;
int screenRefreshRate = 60;
