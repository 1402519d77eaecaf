# Writes a manual page from a program's own --help and --version with help2man, and,
# for a program with commands, each command's --help as a section of its own.
#   cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DSUMMARY=... -DOUT=...
#         [-DCOMMANDS="info;decode"] -DWORK=<folder> -P man_page.cmake
cmake_minimum_required(VERSION 3.16)

# Text as roff that shows it as written: backslashes, and lines that start with a dot
# or a quote.
function(as_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# COMMANDS=auto: the commands the program lists in its --help under "commands:".
if(COMMANDS STREQUAL "auto")
  execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE usage)
  string(REGEX REPLACE ".*\ncommands:\n" "" listed "${usage}")
  string(REGEX REPLACE "\n\n.*" "" listed "${listed}")
  string(REGEX MATCHALL "(^|\n)  [a-z]+" names "${listed}")
  set(COMMANDS "")
  foreach(name ${names})
    string(STRIP "${name}" name)
    list(APPEND COMMANDS ${name})
  endforeach()
endif()

set(include_file ${WORK}/${NAME}.h2m)
set(sections "")
foreach(command ${COMMANDS})
  execute_process(COMMAND ${PROGRAM} ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${command} --help failed")
  endif()
  as_roff("${help}" help)
  string(APPEND sections ".SS \"${NAME} ${command}\"\n.nf\n${help}.fi\n")
endforeach()
if(sections)
  file(WRITE ${include_file} "[COMMANDS]\n${sections}")
else()
  file(WRITE ${include_file} "")
endif()
if(EXTRA)
  file(READ ${EXTRA} extra)
  file(APPEND ${include_file} "${extra}")
endif()

execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 --name=${SUMMARY} --include=${include_file} --output=${OUT}
          ${PROGRAM}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()
