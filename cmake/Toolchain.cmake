# Compiler, linker and cache settings shared by every target.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_POSITION_INDEPENDENT_CODE OFF) # -fPIC is given below, alike to programs and libraries, so they share precompiled headers

set(VELLMORE_COLD_OPTIMISATION -O1 CACHE STRING "Optimisation of the code that touches neither pixels nor samples")
set(VELLMORE_SANITIZE "" CACHE STRING "Value of -fsanitize, or empty")
option(VELLMORE_FUZZ "Build the libFuzzer programs, with Clang" OFF)
if(VELLMORE_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL Clang)
    message(FATAL_ERROR "The fuzzers need Clang: use the fuzz preset")
endif()

add_compile_options(-g1 -fPIC -pthread -Wall -Wextra -Werror -Wno-missing-field-initializers
    -fdebug-prefix-map=${PROJECT_SOURCE_DIR}=.)
if(CMAKE_CXX_COMPILER_ID STREQUAL GNU)
    # GCC 12 raises the last four on correct uses of the standard library.
    add_compile_options(-fpch-preprocess -Wno-error=invalid-pch
        -Wno-restrict -Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow)
endif()
add_compile_definitions(QT_NO_KEYWORDS)
add_link_options(-pthread -fuse-ld=mold -Wl,--as-needed)

if(VELLMORE_SANITIZE)
    add_compile_options(-fsanitize=${VELLMORE_SANITIZE} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${VELLMORE_SANITIZE})
    # Every program of the build, and so every helper that a test starts, runs with the same options and suppressions.
    add_library(sanitizer_defaults OBJECT ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    target_include_directories(sanitizer_defaults PRIVATE ${PROJECT_SOURCE_DIR}/src)
    link_libraries($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:sanitizer_defaults>)
endif()

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE})
endif()

find_package(PkgConfig REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebSockets Svg DBus Test WebEngineWidgets WebChannel)
# QtTest would define the source and build folders in every test, and no two checkouts could share a cache.
set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB)
