#include "editor/PresetComboBox.h"
