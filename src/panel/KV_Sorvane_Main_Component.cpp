#include "panel/KV_Sorvane_Main_Component.h"
