#include "panel/KV_CurveCoupling.h"
