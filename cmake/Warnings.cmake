# Strict warnings for our own sources only: JUCE's module sources are compiled
# inside the same targets and keep their own settings.
set(PLUMTIDE_STRICT_WARNINGS
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
    -Wconversion -Wsign-conversion -Wunused -Wcast-align -Werror)

# plumtide_add_sources(<target> <files...>): adds our own sources with strict warnings.
function(plumtide_add_sources target)
    target_sources(${target} PRIVATE ${ARGN})
    set(files)
    foreach(f IN LISTS ARGN)
        get_filename_component(abs "${f}" ABSOLUTE)
        list(APPEND files "${abs}")
    endforeach()
    set_source_files_properties(${files} TARGET_DIRECTORY ${target}
        PROPERTIES COMPILE_OPTIONS "${PLUMTIDE_STRICT_WARNINGS}")
endfunction()

# Test, tool and benchmark executables see the shared code's headers and
# configuration without compiling JUCE's modules a second time.
function(plumtide_use_shared_code target)
    target_link_libraries(${target} PRIVATE Plumtide)
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:Plumtide,INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:Plumtide,COMPILE_DEFINITIONS>)
endfunction()
