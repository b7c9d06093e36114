# The kinds of target in this project. Each takes the .cpp files of its folder, and these arguments:
#   USES  our own libraries, by folder (base, platform_gfx, ui_kit)
#   QT    Qt modules
#   PKG   pkg-config modules, private to the target
#   LIBS  any other library, private to the target

# Adds every folder below `root` that has a CMakeLists.txt, so that a new folder edits no shared file.
function(vellmore_add_folders root)
    file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${root}/CMakeLists.txt)
    foreach(list IN LISTS lists)
        cmake_path(GET list PARENT_PATH folder)
        add_subdirectory(${folder})
    endforeach()
endfunction()

set(VELLMORE_CORE_HEADERS <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable> <deque> <functional> <map>
    <memory> <mutex> <optional> <set> <span> <thread> <unordered_map> <variant> <vector>
    <QCoreApplication> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QMap> <QPointer> <QProperty> <QRectF> <QSet> <QString>
    <QStringList> <QTimer> <QUrl> <QVariant>)
set(VELLMORE_WIDGET_HEADERS <QAbstractButton> <QApplication> <QBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QPainter>
    <QPainterPath> <QWidget>)

function(_vellmore_precompiled name optimisation module)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/empty.cpp CONTENT "")
    add_library(pch_${name} OBJECT ${PROJECT_BINARY_DIR}/empty.cpp)
    target_compile_options(pch_${name} PRIVATE ${optimisation})
    target_link_libraries(pch_${name} PRIVATE Qt6::${module})
    target_precompile_headers(pch_${name} PRIVATE ${VELLMORE_CORE_HEADERS} ${ARGN})
    set_target_properties(pch_${name} PROPERTIES OPTIMISATION ${optimisation} QT_MODULE ${module})
endfunction()
_vellmore_precompiled(hot -O2 Core)
_vellmore_precompiled(cold ${VELLMORE_COLD_OPTIMISATION} Core)
_vellmore_precompiled(widgets ${VELLMORE_COLD_OPTIMISATION} Widgets ${VELLMORE_WIDGET_HEADERS})
_vellmore_precompiled(tests -O0 Widgets ${VELLMORE_WIDGET_HEADERS} <gtest/gtest.h> <nlohmann/json.hpp>)
target_compile_definitions(pch_tests PRIVATE GTEST_HAS_PTHREAD=1) # as linking GoogleTest does

macro(_vellmore_parse)
    cmake_parse_arguments(ARG "HOT;DESKTOP;MANUAL" "" "USES;QT;PKG;LIBS;SOURCES;LONG" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS *.cpp)
    endif()
    # src/platform/gfx is "platform_gfx", tests/ui/main-window is "ui_main_window".
    file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    string(REGEX REPLACE "^(src|tests)/" "" folder ${folder})
    string(MAKE_C_IDENTIFIER ${folder} folder)
endmacro()

function(_vellmore_configure target pch)
    get_target_property(optimisation pch_${pch} OPTIMISATION)
    get_target_property(module pch_${pch} QT_MODULE)
    target_compile_options(${target} PRIVATE ${optimisation})
    target_precompile_headers(${target} REUSE_FROM pch_${pch})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    list(TRANSFORM ARG_USES PREPEND vellmore_)
    list(TRANSFORM ARG_QT PREPEND Qt6::)
    target_link_libraries(${target} PUBLIC ${ARG_USES} Qt6::${module} ${ARG_QT} PRIVATE ${ARG_LIBS})
    foreach(package IN LISTS ARG_PKG)
        pkg_check_modules(PKG_${package} REQUIRED QUIET IMPORTED_TARGET ${package})
        target_link_libraries(${target} PRIVATE PkgConfig::PKG_${package})
    endforeach()
endfunction()

macro(_vellmore_choose_pch)
    if(ARG_HOT)
        set(pch hot)
    elseif(CMAKE_CURRENT_SOURCE_DIR MATCHES "^${PROJECT_SOURCE_DIR}/tests/")
        set(pch tests)
    elseif(folder MATCHES "^(ui_|app$)")
        set(pch widgets)
    else()
        set(pch cold)
    endif()
endmacro()

# The library vellmore_<folder>. HOT: it works on pixels or samples, and is optimised in every preset.
function(vellmore_library)
    _vellmore_parse(${ARGN})
    _vellmore_choose_pch()
    add_library(vellmore_${folder} STATIC ${ARG_SOURCES} ${PROJECT_BINARY_DIR}/empty.cpp)
    _vellmore_configure(vellmore_${folder} ${pch})
endfunction()

# A program that ships, built as bin/<name>. The target "programs" builds them all.
add_custom_target(programs)
function(vellmore_program name)
    _vellmore_parse(${ARGN})
    _vellmore_choose_pch()
    add_executable(${name} ${ARG_SOURCES})
    _vellmore_configure(${name} ${pch})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
    add_dependencies(${name} resources)
    add_dependencies(programs ${name})
    install(TARGETS ${name})
endfunction()

# Gives the label "long" to the cases of the test program `name` that match LONG, as Suite.Case where * stands for any
# text, once CTest has listed them. A pattern that matches no case stops CTest, so that a renamed case keeps its label.
function(_vellmore_label_long name)
    foreach(pattern IN LISTS ARG_LONG)
        string(REPLACE "." "\\." pattern ${pattern})
        string(REPLACE "*" ".*" pattern ${pattern})
        list(APPEND patterns "^${folder}\\.${pattern}$")
    endforeach()
    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}_long.cmake)
    file(WRITE ${script} "set(long_program ${name})\nset(long_patterns [==[${patterns}]==])\n"
        "include(${PROJECT_SOURCE_DIR}/cmake/LongTests.cmake)\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The test program tests/<folder>_tests, or tests/<name> when a name comes first. CTest runs each case in a process of its
# own. DESKTOP: the process puts itself on a private desktop (tests/support/private-desktop). MANUAL: it is built only
# when asked for by name, and CTest does not run it. LONG: the cases that take ten seconds or more in a run of the whole
# suite, which `ctest -LE long` leaves out.
function(vellmore_tests)
    _vellmore_parse(${ARGN})
    set(name ${folder}_tests)
    if(ARG_UNPARSED_ARGUMENTS)
        set(name ${ARG_UNPARSED_ARGUMENTS})
    endif()
    add_executable(${name} ${ARG_SOURCES})
    list(APPEND ARG_USES support support_main)
    _vellmore_configure(${name} tests)
    if(ARG_DESKTOP)
        target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/main/OnDesktop.cpp)
    endif()
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
    add_dependencies(${name} resources)
    if(ARG_MANUAL)
        set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
        return()
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX ${folder}. PROPERTIES TIMEOUT 300)
    if(ARG_LONG)
        _vellmore_label_long(${name})
    endif()
endfunction()

# The benchmark bench/<name>_bench, from SOURCES, which bring their own main() and report through bench/common/Figures.h.
# The target "benches" builds them all.
add_custom_target(benches)
function(vellmore_bench name)
    _vellmore_parse(${ARGN})
    add_executable(${name}_bench EXCLUDE_FROM_ALL ${ARG_SOURCES})
    list(APPEND ARG_LIBS benchmark::benchmark)
    _vellmore_configure(${name}_bench hot)
    target_include_directories(${name}_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench)
    set_target_properties(${name}_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
    add_dependencies(${name}_bench resources)
    add_dependencies(benches ${name}_bench)
endfunction()

# The libFuzzer program fuzz/<name>_fuzzer, from SOURCES: the entry point, and the files under test, which are compiled
# again into it with coverage so that the fuzzer explores them and not the rest; those copies win over the libraries'.
# Only the "fuzz" preset builds them, with Clang, as the target "fuzzers". CTest's fuzz.<name> replays the inputs in
# fuzz/<name>/ beside the entry point, the seeds of a longer run.
add_custom_target(fuzzers)
function(vellmore_fuzzer name)
    if(NOT VELLMORE_FUZZ)
        return()
    endif()
    _vellmore_parse(${ARGN})
    add_executable(${name}_fuzzer EXCLUDE_FROM_ALL ${ARG_SOURCES})
    list(TRANSFORM ARG_USES PREPEND vellmore_)
    target_include_directories(${name}_fuzzer PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${name}_fuzzer PRIVATE ${ARG_USES} ${ARG_LIBS})
    target_compile_options(${name}_fuzzer PRIVATE -O1 -fsanitize=fuzzer-no-link)
    target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer LINKER:--allow-multiple-definition)
    set_target_properties(${name}_fuzzer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/fuzz)
    add_dependencies(fuzzers ${name}_fuzzer)
    file(GLOB seeds CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/${name}/*)
    if(seeds)
        add_test(NAME fuzz.${name} COMMAND ${name}_fuzzer ${seeds})
    endif()
endfunction()
