// A sound driver for the fuzz targets: always ready, takes whatever the core commits
// into a scratch region and forgets it, and runs dry now and then so that the core's
// underrun path is taken too.
#pragma once

namespace zarn::fuzz {

// Installs the sink as the process-wide sound driver; false when that is refused.
bool InstallSoundSink();

}  // namespace zarn::fuzz
