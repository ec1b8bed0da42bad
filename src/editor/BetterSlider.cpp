#include "editor/BetterSlider.h"
