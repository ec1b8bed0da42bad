// The shield alone in a module that can be unloaded, for the test of a host
// that unloads it while the shield's handler sits under one of its own. (The
// bundle itself cannot show it: its C++ objects of vague linkage are unique
// symbols, and the loader never unloads a library that exports one.) Only
// these two functions are exported (XErrorShieldModule.map).
#include "editor/XErrorShield.h"

extern "C" __attribute__ ((visibility ("default"))) void* shieldModuleCover (void* display)
{
    return new XErrorShield::Cover (display);
}

extern "C" __attribute__ ((visibility ("default"))) void shieldModuleUncover (void* cover)
{
    delete static_cast<XErrorShield::Cover*> (cover);
}
