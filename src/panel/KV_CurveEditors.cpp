#include "panel/KV_CurveEditors.h"
