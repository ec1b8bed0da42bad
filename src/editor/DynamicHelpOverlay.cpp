#include "editor/DynamicHelpOverlay.h"
