#include "LookAndFeelTestSupport.h"
