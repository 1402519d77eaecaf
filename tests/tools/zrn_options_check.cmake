# Runs `zrn options ARGS...` and checks its exit code and that its output matches a pattern.
#   -DZRN=<zrn> [-DEMULATOR=<runner>] -DEXPECT_CODE=<n> -DEXPECT=<regex> -DARGS=<a;b;...>
execute_process(COMMAND ${EMULATOR} ${ZRN} options ${ARGS}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code STREQUAL EXPECT_CODE)
  message(FATAL_ERROR "exit code ${code}, expected ${EXPECT_CODE}\n${out}\n${err}")
endif()
if(NOT out MATCHES "${EXPECT}")
  message(FATAL_ERROR "output does not match '${EXPECT}':\n${out}\n${err}")
endif()
