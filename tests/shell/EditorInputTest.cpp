// Key steps and toggles and hover help through the product editor window.
#include <gtest/gtest.h>
