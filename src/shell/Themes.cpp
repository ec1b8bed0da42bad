#include "shell/Themes.h"
