#include "editor/PresetConfirmOverlays.h"
