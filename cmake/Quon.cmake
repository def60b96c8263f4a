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
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock quon_test_main)
  quon_program(${name})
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
# links (a target counts once its folder exists).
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
endfunction()

# quon_component_types(<target> <header> <function>): <target> defines component types for scene
# data, all registered by the C++ function <function> (qualified, declared in <header>).
function(quon_component_types target header function)
  set_target_properties(${target} PROPERTIES QUON_COMPONENT_HEADER ${header} QUON_COMPONENT_FUNCTION ${function})
endfunction()

# quon_program(<target>): an executable (or loadable module) that makes engines. Its
# Platform::RegisterLinkedComponentTypes(), which Engine::Current() calls, is generated once every
# target is known: it calls the registration function of each library the target links, directly
# or not. A program without it does not link, so no type can go missing unnoticed.
function(quon_program target)
  # In a folder of its own: beside the target, a program folder read by globs would list it.
  set(source ${CMAKE_CURRENT_BINARY_DIR}/component_types/${target}.cpp)
  target_sources(${target} PRIVATE ${source})
  # The deferred call reads variables when it runs: the values are written into it now.
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL quon_write_component_types [[${target}]] [[${source}]])")
endfunction()

# The quon_ targets <target> links, directly or through other targets, appended to <out>.
function(quon_linked_targets target out)
  set(found ${${out}})
  get_target_property(direct ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  foreach(lib IN LISTS direct interface)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" lib "${lib}")
    if(lib MATCHES "^quon_" AND TARGET ${lib} AND NOT lib IN_LIST found)
      list(APPEND found ${lib})
      quon_linked_targets(${lib} found)
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(quon_write_component_types target source)
  set(linked)
  quon_linked_targets(${target} linked)
  list(SORT linked)
  set(includes "")
  set(calls "")
  foreach(lib IN LISTS linked)
    get_target_property(header ${lib} QUON_COMPONENT_HEADER)
    get_target_property(function ${lib} QUON_COMPONENT_FUNCTION)
    if(header AND function)
      string(APPEND includes "#include \"${header}\"\n")
      string(APPEND calls "    ${function}();\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${source} CONTENT
    "// Generated by the build: the component types of the libraries ${target} links.\n${includes}\nnamespace Platform {\nvoid RegisterLinkedComponentTypes();\n}\n\nvoid Platform::RegisterLinkedComponentTypes() {\n${calls}}\n"
    @ONLY)
endfunction()
