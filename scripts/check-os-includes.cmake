# Fails when code outside the platform layer uses the operating system directly: an include of <sys/...>,
# <unistd.h> or <fcntl.h>, or a "/proc..." string. Run as
#   cmake -DROOT=<source root> -P scripts/check-os-includes.cmake
# Folders allowed to do so (relative to ROOT): src/platform, external, hookhelper, remarks, tests, and bench (the
# benchmarks drive processes and files as a harness, like the tests). Build folders (holding CMakeCache.txt) and
# hidden folders are skipped.
cmake_minimum_required(VERSION 3.20)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)
set(allowed src/platform external hookhelper remarks tests bench)

set(os_include "^[ \t]*#[ \t]*include[ \t]*<(sys/[^>]*|unistd\\.h|fcntl\\.h)>")
set(proc_string "\"/proc[/\"]")

function(collect dir out)
  set(found)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/${dir}*")
  foreach(rel IN LISTS children)
    get_filename_component(name "${rel}" NAME)
    if(name MATCHES "^\\." OR rel IN_LIST allowed)
      continue()
    endif()
    if(IS_DIRECTORY "${ROOT}/${rel}")
      if(EXISTS "${ROOT}/${rel}/CMakeCache.txt")
        continue()
      endif()
      collect("${rel}/" sub)
      list(APPEND found ${sub})
    elseif(rel MATCHES "\\.(c|cc|cpp|cxx|h|hh|hpp|hxx|inl|ipp)$")
      list(APPEND found "${rel}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

collect("" files)
set(offences 0)
foreach(rel IN LISTS files)
  file(STRINGS "${ROOT}/${rel}" hits REGEX "(${os_include})|(${proc_string})")
  foreach(line IN LISTS hits)
    string(STRIP "${line}" line)
    message("${rel}: ${line}")
    math(EXPR offences "${offences} + 1")
  endforeach()
endforeach()
list(LENGTH files count)
if(offences GREATER 0)
  message(FATAL_ERROR "${offences} use(s) of the operating system outside src/platform; move them behind a platform "
                      "facility")
endif()
message(STATUS "${count} files checked, no operating-system use outside the platform layer")
