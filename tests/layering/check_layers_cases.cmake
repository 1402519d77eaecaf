# The layering check on small trees: a clean one passes, and each kind of wrong include
# fails with its own reason. Run with -DCHECK=<check_layers.cmake> -DWORK=<scratch folder>.

set(architecture [=[
| layer | folders | what they own |
|---|---|---|
| 0 | `low/` | |
| 1 | `rules/` `peer/` | |
| 2 | `include/face/` | |
| 3 | `top/` | |

| folder | rooms, bottom up | what they hold |
|---|---|---|
| `top/` | `common/`, then `media/` `packing/`, then `commands/` | |
]=])

# The clean tree: every include allowed, one of each kind.
set(clean
  "low/a.h|"
  "low/posix/a.cpp|#include \"low/a.h\""
  "rules/seam.h|#include \"low/a.h\"\n#include <vector>"
  "rules/sdl/device.cpp|#include \"rules/seam.h\"\n#include \"rules/sdl/device.h\""
  "rules/sdl/device.h|#include \"device_parts.h\""
  "peer/p.h|#include \"low/a.h\""
  "include/face/face.h|#include <stdint.h>"
  "top/common/file.h|"
  "top/media/reader.h|#include \"top/common/file.h\""
  "top/packing/image.h|#include \"top/common/file.h\""
  "top/commands/cmd.cpp|#include \"top/media/reader.h\"\n#include \"top/packing/image.h\"\n#include \"face/face.h\"\n#include \"rules/seam.h\""
  "scripts/ignored.cpp|#include \"top/commands/cmd.h\""
  "tests/ignored.cpp|#include \"rules/sdl/device.h\"")

function(make_tree dir)
  file(REMOVE_RECURSE ${dir})
  file(WRITE ${dir}/ARCHITECTURE.md "${architecture}")
  foreach(entry ${ARGN})
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR from "${bar} + 1")
    string(SUBSTRING "${entry}" ${from} -1 text)
    file(WRITE ${dir}/${path} "${text}\n")
  endforeach()
endfunction()

set(failures "")
function(expect name pattern)
  set(dir ${WORK}/${name})
  make_tree(${dir} ${clean} ${ARGN})
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${dir} -P ${CHECK} RESULT_VARIABLE code
                  OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(pattern STREQUAL "")
    if(NOT code EQUAL 0)
      set(failures "${failures}\n${name}: the check failed on a clean tree:\n${err}" PARENT_SCOPE)
    endif()
  elseif(code EQUAL 0)
    set(failures "${failures}\n${name}: the check passed" PARENT_SCOPE)
  elseif(NOT err MATCHES "${pattern}")
    set(failures "${failures}\n${name}: not the expected reason \"${pattern}\":\n${err}" PARENT_SCOPE)
  endif()
endfunction()

expect(clean "")
expect(up_a_layer "low/a.h: #include \"rules/seam.h\" \\(low is layer 0, rules is layer 1\\)"
  "low/a.h|#include \"rules/seam.h\"")
expect(sideways "peer/p.h: #include \"rules/seam.h\" \\(peer is layer 1, rules is layer 1\\)"
  "peer/p.h|#include \"rules/seam.h\"")
expect(rules_include_their_back_end "rules/seam.h: #include \"rules/sdl/device.h\" \\(rules/ may not include rules/sdl/"
  "rules/seam.h|#include \"rules/sdl/device.h\"")
expect(back_ends_side_by_side "rules/win32/w.cpp: #include \"rules/sdl/device.h\" \\(rules/win32/ may not include rules/sdl/"
  "rules/win32/w.cpp|#include \"rules/sdl/device.h\"")
expect(a_back_end_from_outside "top/commands/x.cpp: #include \"rules/sdl/device.h\" \\(rules/sdl/ is reached through rules/'s own headers\\)"
  "top/commands/x.cpp|#include \"rules/sdl/device.h\"")
expect(a_room_below_includes_one_above "top/common/file.h: #include \"top/media/reader.h\" \\(top/common/ may not include top/media/"
  "top/common/file.h|#include \"top/media/reader.h\"")
expect(sibling_rooms "top/media/reader.h: #include \"top/packing/image.h\" \\(top/media/ may not include top/packing/"
  "top/media/reader.h|#include \"top/packing/image.h\"")
expect(a_room_in_no_table "top/extra/x.cpp: top/extra/ is in no room table"
  "top/extra/x.cpp|")
expect(a_folder_in_no_layer "stray/: holds sources but is in no layer"
  "stray/s.cpp|")
expect(the_public_header_includes_the_library "include/face/face.h: #include \"low/a.h\" \\(the public header includes only system headers\\)"
  "include/face/face.h|#include \"low/a.h\"")

if(failures)
  message(FATAL_ERROR "the layering check misjudged:${failures}")
endif()
message(STATUS "the layering check judges every case")
