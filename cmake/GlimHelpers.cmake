# Small helpers shared by every area.

function(glim_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-unused-parameter)
endfunction()

# glim_add_library(glim_<area> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A static library; sources include each other as "<area>/<file>.h" from src/.
function(glim_add_library name)
  cmake_parse_arguments(L "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  target_compile_definitions(${name} PUBLIC GLIM_VERSION="${GLIM_VERSION_STRING}")
  glim_warnings(${name})
endfunction()

# glim_add_program(<Name> SOURCES ... [LIBS ...])
function(glim_add_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  glim_warnings(${name})
endfunction()

# glim_add_test(<area> SOURCES ... [LIBS ...] [GUI] [TIMEOUT s] [DEPENDS targets...])
# One Qt Test executable per area (many test classes, registered with GLIM_TEST_CLASS). Each run gets a private
# HOME, XDG_*, TMPDIR, GLIM_EMU_ROOT and GLIM_RUNTIME_DIR; GUI runs it under xvfb-run with the "gui" label,
# otherwise QT_QPA_PLATFORM=offscreen.
function(glim_add_test area)
  cmake_parse_arguments(T "GUI" "TIMEOUT" "SOURCES;LIBS;DEPENDS" ${ARGN})
  set(exe tst_${area})
  add_executable(${exe} ${T_SOURCES})
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE glim_testsupport Qt6::Test ${T_LIBS})
  target_compile_definitions(${exe} PRIVATE GLIM_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
                             GLIM_TESTS_DIR="${CMAKE_BINARY_DIR}/tests" GLIM_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                             GLIM_BUILD_DIR="${CMAKE_BINARY_DIR}")
  glim_warnings(${exe})
  if(T_DEPENDS)
    add_dependencies(${exe} ${T_DEPENDS})
  endif()
  set(mode "")
  set(labels ${area})
  if(T_GUI)
    set(mode "--gui")
    list(APPEND labels gui)
  endif()
  add_test(NAME ${area} COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-test.sh ${mode} $<TARGET_FILE:${exe}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${area} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
endfunction()

# glim_add_fake(<name> SOURCES ... [LIBS ...]): a helper program for cross-process tests, in build/tests.
function(glim_add_fake name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  glim_warnings(${name})
endfunction()

# glim_add_bench(<name> SOURCES ... [LIBS ...]): a Google Benchmark program in build/bench.
function(glim_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/bench)
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  target_compile_definitions(${name} PRIVATE GLIM_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  glim_warnings(${name})
endfunction()
