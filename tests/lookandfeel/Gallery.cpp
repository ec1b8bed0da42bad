#include "LookAndFeelTestSupport.h"

int main() { return 0; }
