# Whole-build sanitizer instrumentation, chosen with -DPLUMTIDE_SANITIZER=address|thread.
if(PLUMTIDE_SANITIZER STREQUAL "address")
    # shift-base stays recoverable so that tests/sanitizers/ubsan.supp can exempt one known
    # report inside JUCE's FLAC decoder; every other undefined-behaviour check still stops the run.
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                        -fsanitize-recover=shift-base)
    add_link_options(-fsanitize=address,undefined)
elseif(PLUMTIDE_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT PLUMTIDE_SANITIZER STREQUAL "")
    message(FATAL_ERROR "PLUMTIDE_SANITIZER must be empty, 'address' or 'thread'")
endif()
