#include "lookandfeel/LookAndFeelOverlayVariants.h"
