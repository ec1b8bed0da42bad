#include "editor/PresetNameOverlays.h"
