# Build helpers shared by every folder: warnings, sanitizers, one library per folder.

add_library(qv_options INTERFACE)
target_compile_options(qv_options INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
target_include_directories(qv_options INTERFACE ${CMAKE_SOURCE_DIR})
# The engine's texts are code page 932 bytes; source files are UTF-8. GCC converts every
# narrow literal, so the system's texts stand in the source as they read ("メモリ不足です。").
# u8"..." literals stay UTF-8 (for what leaves the engine, and for tests reading stderr).
# clang has no such switch; it is used only for the libFuzzer builds, where texts do not matter.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(qv_options INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-fexec-charset=CP932>)
endif()
if(QV_WERROR)
  target_compile_options(qv_options INTERFACE -Werror)
endif()

if(QV_SANITIZE)
  set(QV_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
endif()
if(QV_FUZZ)
  # Instrument every library for coverage, not just the fuzz target's own unit.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
if(QV_TSAN)
  set(QV_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
  add_compile_options(${QV_SAN_FLAGS})
  add_link_options(${QV_SAN_FLAGS})
endif()

# qv_folder_library(<name> DEPS <targets...>)
# Makes the object library of one source folder from every .cpp in it (subfolders included).
# A folder without sources yet gets an empty unit.
function(qv_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${srcs} "// ${name} has no sources yet.\n")
  endif()
  add_library(${name} OBJECT ${srcs})
  target_link_libraries(${name} PUBLIC qv_options ${ARG_DEPS})
endfunction()

# qv_engine_library(<folder libraries...>)
# qv_engine, what a program links to be the engine: every object of the folders named, in
# one archive that is linked whole. No object is left out because nothing asked for it, so a
# function defined twice (a subsystem's real body beside a stand-in nobody deleted) is a
# link error instead of whichever definition the linker happened to pull first.
function(qv_engine_library)
  add_library(qv_engine_objects STATIC)
  target_link_libraries(qv_engine_objects PUBLIC ${ARGN})
  add_library(qv_engine INTERFACE)
  target_link_libraries(qv_engine INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,qv_engine_objects>")
endfunction()

# qv_avx_sources(<files...>)
# Files that hold AVX bodies (beside their SSE and plain ones, chosen at run time). GCC's
# interprocedural register allocation lets it leave out the vzeroupper before a call into a
# function of the same file that it sees keep off the YMM registers; that callee's SSE code,
# and whatever SSE code runs after it, then runs with dirty upper halves, several times
# slower. Without it GCC clears them before every call and return that leaves AVX code (the
# build checks the result: tools/avx_exits).
function(qv_avx_sources)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -fno-ipa-ra)
  endif()
endfunction()
