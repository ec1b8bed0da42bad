#include "editor/SharePresetOverlay.h"
