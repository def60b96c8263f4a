# Cross build for 64-bit Arm Linux with Debian's cross compiler (g++-aarch64-linux-gnu) against
# the arm64 multiarch packages (scripts/install-deps.sh --arm64). Programs and tests run under
# qemu-aarch64.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The emulator's library prefix is the multiarch root: the arm64 loader, C library and runtimes
# (libc6, libstdc++6, libubsan1 :arm64) sit where the target expects them. The cross compiler's
# own copy in /usr/aarch64-linux-gnu is an older glibc build; its loader with the multiarch C
# library hangs in the first thread creation, so it is only ever linked against.
set(QUON_TARGET_PREFIX /usr/aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /)

# Libraries and headers come from the multiarch tree (/usr/lib/aarch64-linux-gnu, /usr/include);
# build tools (javac, bash) from the host.
set(CMAKE_FIND_ROOT_PATH ${QUON_TARGET_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian's cross pkg-config reads the arm64 .pc files only.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config of the target")
