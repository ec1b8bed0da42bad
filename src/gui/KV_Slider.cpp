#include "gui/KV_Slider.h"
