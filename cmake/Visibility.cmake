# Plug-in binaries export their entry points and nothing else. Two plug-ins
# built from different versions of this code, loaded into one host, must not
# bind each other's engine, resources or library code: on ELF platforms the
# dynamic linker resolves a default-visibility symbol to the first module that
# defines it. Our own libraries are compiled with hidden visibility, and each
# plug-in module is linked with a version script that keeps only its entry
# points global (this also hides the C++ standard library's template code,
# which libstdc++ marks default-visibility whatever the compiler options).

# plumtide_hide_by_default(<target>...): hidden visibility for a library of ours.
function(plumtide_hide_by_default)
    foreach(target IN LISTS ARGN)
        set_target_properties(${target} PROPERTIES
            C_VISIBILITY_PRESET hidden
            CXX_VISIBILITY_PRESET hidden
            VISIBILITY_INLINES_HIDDEN ON)
    endforeach()
endfunction()

# plumtide_export_only(<target> <symbol>...): the module's dynamic symbol table
# holds just these.
function(plumtide_export_only target)
    if(APPLE OR WIN32)
        return() # Mach-O and PE export nothing that is not marked for export
    endif()

    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
    list(JOIN ARGN "; " globals)
    file(CONFIGURE OUTPUT "${script}" CONTENT "{\n    global: ${globals};\n    local: *;\n};\n" @ONLY)
    target_link_options(${target} PRIVATE "LINKER:--version-script=${script}")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${script}")
endfunction()
