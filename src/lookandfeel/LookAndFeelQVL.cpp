#include "lookandfeel/LookAndFeelQVL.h"
