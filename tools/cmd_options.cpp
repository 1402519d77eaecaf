// Placeholder until the options command is built.
#include <cstdio>

#include "tools/commands.h"

namespace zarn::tools {

int RunOptionsCommand(int, char**) {
  std::fputs("zrn: 'options' is not available yet\n", stderr);
  return 1;
}

}  // namespace zarn::tools
