#include "editor/QuendalEditor.h"
