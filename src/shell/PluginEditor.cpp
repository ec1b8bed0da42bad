#include "shell/PluginEditor.h"
