# Use ccache when it is installed. CCACHE_BASEDIR makes cached objects reusable
# between clones of the repository in different folders.
find_program(PLUMTIDE_CCACHE ccache)
if(PLUMTIDE_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env "CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}" CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=time_macros,include_file_mtime,include_file_ctime "${PLUMTIDE_CCACHE}")
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_C_COMPILER_LAUNCHER})
endif()
