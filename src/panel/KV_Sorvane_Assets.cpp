#include "panel/KV_Sorvane_Assets.h"
