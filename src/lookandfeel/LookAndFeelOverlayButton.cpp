#include "lookandfeel/LookAndFeelOverlayButton.h"
