# Fails when a file of the programs' side includes from ce/server/: the client library, the drivers
# and the programs speak to the server through ce/protocol/ only. cedev (ce/cli) hosts the server and
# is left out, as are the tests and benchmarks. Run as: cmake -DSOURCE=<repository> -P client_includes.cmake
file(GLOB ce_areas LIST_DIRECTORIES true RELATIVE ${SOURCE} ${SOURCE}/ce/*)
list(FILTER ce_areas EXCLUDE REGEX "^ce/(server|cli)$")
set(offenders "")
foreach(area IN LISTS ce_areas ITEMS calib loader cpl shared drivers)
  file(GLOB_RECURSE files RELATIVE ${SOURCE} ${SOURCE}/${area}/*.h ${SOURCE}/${area}/*.cpp ${SOURCE}/${area}/*.c)
  foreach(file IN LISTS files)
    file(STRINGS ${SOURCE}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][./]*server/")
    foreach(line IN LISTS includes)
      string(STRIP "${line}" line)
      string(APPEND offenders "\n  ${file}: ${line}")
    endforeach()
  endforeach()
endforeach()
if(offenders)
  message(FATAL_ERROR "client files include from ce/server/ (the protocol is in ce/protocol/):${offenders}")
endif()
