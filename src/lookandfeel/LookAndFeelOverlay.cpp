#include "lookandfeel/LookAndFeelOverlay.h"
