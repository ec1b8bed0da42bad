#include "lookandfeel/LookAndFeelContextMenu.h"
