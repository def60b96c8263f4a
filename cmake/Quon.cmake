# Target helpers. The target graph is the architecture:
#   quon_platform_*  the engine layer; may link third-party libraries
#   quon_<subsystem> the framework; may link only quon_ targets (framework or platform)
#   quon             the program on top
# tests/layering checks the includes; quon_framework_library checks the links.

function(quon_platform_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

function(quon_framework_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  foreach(dep IN LISTS ARG_PUBLIC ARG_PRIVATE)
    if(NOT dep MATCHES "^quon_")
      message(FATAL_ERROR "${name}: framework targets link only engine-layer and framework targets, not '${dep}'")
    endif()
  endforeach()
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC} PRIVATE ${ARG_PRIVATE})
endfunction()

# quon_lua_exposure(<target> <Area> <Area>Bindings.cpp): compiles an area's exposure into its
# target and makes every program that links the target keep it (nothing calls it by name).
# Defined here, not with the binding layer, so engine folders built before it expose theirs too.
function(quon_lua_exposure target area source)
  target_sources(${target} PRIVATE ${source})
  target_link_libraries(${target} PUBLIC quon_platform_lua)
  target_link_options(${target} INTERFACE "LINKER:--undefined=quon_lua_exposure_${area}")
endfunction()

# quon_test(NAME SOURCES a.cpp b.cpp LIBS quon_core ...)
# One executable per test folder piece, run by CTest from its own folder.
function(quon_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    QUON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    QUON_TEST_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    QUON_BINARY_DIR="${PROJECT_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp;UBSAN_OPTIONS=print_stacktrace=1")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# quon_link_as_program(<target>): links every framework and engine target the quon program
# links (a target counts once its folder exists). Component types register themselves for scene
# data from static initialisers, so a program that only names a type in scene data must still
# link that object file: the libraries that register types go in whole, as object files (their
# archives then add nothing twice).
function(quon_link_as_program target)
  foreach(lib quon_core quon_main quon_events quon_actions quon_animationkit quon_resources quon_script quon_hotupdate
              quon_audio quon_ui quon_tweens quon_services
              quon_platform_loop quon_platform_scene quon_platform_tween quon_platform_ui quon_platform_render
              quon_platform_audio quon_platform_bundle quon_platform_codec quon_platform_net quon_platform_lua
              quon_platform_host quon_platform_app)
    if(TARGET ${lib})
      target_link_libraries(${target} PRIVATE ${lib})
    endif()
  endforeach()
  foreach(lib quon_main quon_platform_ui quon_platform_audio quon_platform_render quon_hotupdate quon_animationkit
              quon_ui quon_tweens)
    if(TARGET ${lib})
      target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
    endif()
  endforeach()
endfunction()
