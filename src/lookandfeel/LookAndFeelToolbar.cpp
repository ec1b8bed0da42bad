#include "lookandfeel/LookAndFeelToolbar.h"
