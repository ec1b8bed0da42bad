#include "editor/SettingsOverlay.h"
