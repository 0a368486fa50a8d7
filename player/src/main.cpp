// Reelto_CN: the stand-alone player.
#include "player_app.h"

player::CPlayerApp theApp;
