# Packs the programs of BIN into OUT with SEVENZIP and writes DIGEST, a source holding the archive's SHA-256.
# Run as: cmake -DBIN=... -DOUT=... -DDIGEST=... -DSEVENZIP=... -P packpayload.cmake
cmake_minimum_required(VERSION 3.20)
foreach(var BIN OUT DIGEST SEVENZIP)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# The installer and the archive itself stay out; links are stored as the files they point to.
file(GLOB entries RELATIVE ${BIN} ${BIN}/*)
set(members)
foreach(entry IN LISTS entries)
  if(entry MATCHES "^(GlimSetup|uninst|Glim\\.7z.*)$")
    continue()
  endif()
  list(APPEND members ${entry})
endforeach()
list(SORT members)

set(tmp ${OUT}.tmp)
file(REMOVE ${tmp})
execute_process(COMMAND ${SEVENZIP} a -t7z -mx1 -mmt=on -bd -bso0 -bsp0 -y -- ${tmp} ${members}
                WORKING_DIRECTORY ${BIN} INPUT_FILE /dev/null RESULT_VARIABLE rc TIMEOUT 600)
if(NOT rc EQUAL 0)
  file(REMOVE ${tmp})
  message(FATAL_ERROR "packing ${OUT} failed: ${rc}")
endif()
file(RENAME ${tmp} ${OUT})
file(SHA256 ${OUT} sha)
file(WRITE ${DIGEST}.new "// Written by the build: the SHA-256 of Glim.7z.\n#include \"setup/payloaddigest.h\"\n\nextern const char kPayloadDigestRecord[] = \"GLIM-PAYLOAD-SHA256:${sha}\";\n")
file(COPY_FILE ${DIGEST}.new ${DIGEST} ONLY_IF_DIFFERENT)
file(REMOVE ${DIGEST}.new)
