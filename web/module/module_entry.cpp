// The module the page loads: the entry layer's calls (zarn_web.h), kept whole by the
// link's list of exports. Nothing runs when it loads.
#include "web/module/zarn_web.h"
