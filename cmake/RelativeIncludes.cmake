# Rewrites the installed headers so that they reach each other by paths relative to themselves.
#
# In the source tree a header names another from the top of the tree ("common/Type.h"), and the compiler finds it
# through the include path. A host's own folders come first on that path, so a host header of the same name would take
# the place of ours. A quoted include is looked up in the including file's own folder before any search path, so once
# "common/Type.h" in kernel/KernelInterface.h reads "../common/Type.h", nothing a host puts on its path can shadow it.

function(relative_includes root)
    file(GLOB_RECURSE headers RELATIVE ${root} ${root}/*.h)
    foreach(header IN LISTS headers)
        get_filename_component(folder ${header} DIRECTORY)
        file(READ ${root}/${header} text)
        set(rewritten "${text}")

        string(REGEX MATCHALL "#[ \t]*include[ \t]*\"[^\"]+\"" directives "${text}")
        list(REMOVE_DUPLICATES directives)
        foreach(directive IN LISTS directives)
            string(REGEX REPLACE ".*\"([^\"]+)\"" "\\1" named "${directive}")
            # A header beside this one is found first already; one that is not ours is left to the search path.
            if(EXISTS ${root}/${folder}/${named} OR NOT EXISTS ${root}/${named})
                continue()
            endif()
            file(RELATIVE_PATH relative ${root}/${folder} ${root}/${named})
            string(REPLACE "\"${named}\"" "\"${relative}\"" replacement "${directive}")
            string(REPLACE "${directive}" "${replacement}" rewritten "${rewritten}")
        endforeach()

        # An unchanged header keeps its time stamp, so that the next install finds it up to date.
        if(NOT rewritten STREQUAL text)
            file(WRITE ${root}/${header} "${rewritten}")
        endif()
    endforeach()
endfunction()
