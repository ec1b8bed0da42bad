#include "panel/KV_MainComponentBase.h"
