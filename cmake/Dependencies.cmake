# Third-party libraries, all from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.4)
pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
# Ed25519 signatures live in the public-key half of Nettle.
pkg_check_modules(HOGWEED REQUIRED IMPORTED_TARGET hogweed)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
# Binary patches of changed resource files.
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLES REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile)
# The encoder makes the Ogg Vorbis fixtures of tests.
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
find_package(CURL REQUIRED)
find_package(ZLIB REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(CLI11 CONFIG QUIET)
find_package(GTest REQUIRED)
if(QUON_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Header-only or plain-file libraries without a CMake package of their own.
add_library(quon_dep_stb INTERFACE)
target_include_directories(quon_dep_stb SYSTEM INTERFACE /usr/include/stb)
add_library(quon_dep_utfcpp INTERFACE)
target_include_directories(quon_dep_utfcpp SYSTEM INTERFACE /usr/include/utf8cpp)
# Debian builds cpp-httplib as a shared library (its header then declares, not defines).
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)
add_library(quon_dep_httplib INTERFACE)
target_link_libraries(quon_dep_httplib INTERFACE Threads::Threads)
if(TARGET PkgConfig::HTTPLIB)
  target_link_libraries(quon_dep_httplib INTERFACE PkgConfig::HTTPLIB)
endif()
add_library(quon_dep_glm INTERFACE)
target_compile_definitions(quon_dep_glm INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
endif()

# The JDK: javac builds the Java host classes of tests and the demo; jni.h and libjvm serve the
# JNI host (libjvm is opened at run time, only by runs that start a VM). The JDK of the javac on
# the path is the one used, so headers, compiler and VM agree.
find_package(Java 17 REQUIRED COMPONENTS Development)
if(NOT DEFINED ENV{JAVA_HOME})
  get_filename_component(quon_javac_real "${Java_JAVAC_EXECUTABLE}" REALPATH)
  get_filename_component(quon_java_home "${quon_javac_real}/../.." ABSOLUTE)
  set(ENV{JAVA_HOME} "${quon_java_home}")
endif()
find_package(JNI REQUIRED COMPONENTS JVM)
# A cross build's VM is the target's: jni.h is the same, libjvm is not. install-deps.sh --arm64
# unpacks it into build/arm64-jre; without it the tests that embed a VM are reported skipped.
if(CMAKE_CROSSCOMPILING)
  set(QUON_TARGET_JVM_LIBRARY ${PROJECT_SOURCE_DIR}/build/arm64-jre/usr/lib/jvm/java-17-openjdk-arm64/lib/server/libjvm.so
      CACHE FILEPATH "libjvm.so of the target architecture")
  set(JAVA_JVM_LIBRARY ${QUON_TARGET_JVM_LIBRARY})
endif()

# quon_java_classes(<target> <output dir> <sources...>): compiles Java sources into a class folder.
function(quon_java_classes target out_dir)
  set(stamp ${out_dir}.stamp)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out_dir}
    COMMAND ${Java_JAVAC_EXECUTABLE} --release 17 -encoding UTF-8 -Xlint:all -Werror -d ${out_dir} ${ARGN}
    COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
    DEPENDS ${ARGN}
    COMMENT "Compiling the Java classes of ${target}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${stamp})
endfunction()
