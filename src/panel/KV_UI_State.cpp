#include "panel/KV_UI_State.h"
