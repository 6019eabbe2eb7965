# Checks the line files of a map of one's own with citymap-check before the viewer is built on them:
#   cmake -DCHECK=<citymap-check> -DMAP=<map folder> -DSTAMP=<file touched when sound> -P checkmap.cmake
# Quiet when the lines are sound; else citymap-check's report (each finding with its file and line) and
# a stop.
execute_process(COMMAND ${CHECK} --streets ${MAP}/streets.txt --links ${MAP}/links.txt
    OUTPUT_VARIABLE report ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(NOTICE "${report}${errors}")
    message(FATAL_ERROR "CITYMAP_MAP: ${MAP} does not pass citymap-check (above); every finding: "
                        "${CHECK} --streets ${MAP}/streets.txt --links ${MAP}/links.txt --all")
endif()
file(TOUCH ${STAMP})
