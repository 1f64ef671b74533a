set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_EXPORT_COMPILE_COMMANDS ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)

if(NOT CMAKE_BUILD_TYPE)
    set(CMAKE_BUILD_TYPE Release)
endif()

# Paths under the top of the tree reach ccache relative to the build folder, so that a second checkout of the same
# sources finds their objects in the cache.
find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} ${CCACHE})
endif()

find_program(MOLD mold)
if(MOLD)
    add_link_options(-fuse-ld=mold)
endif()

# A failed check names its source file from the top of the tree, not by where the tree happened to be built. ccache can
# hand the compiler a path relative to the build folder instead of a whole one, hence the second map.
file(RELATIVE_PATH build_to_source ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
string(REGEX REPLACE "/$" "" build_to_source "${build_to_source}")
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
if(build_to_source)
    add_compile_options(-fmacro-prefix-map=${build_to_source}/=)
endif()

# Folded constants must equal what the generated code computes, so the compiler may not fuse a multiply and an add.
add_compile_options(-Wall -Wextra -ffp-contract=off)

# Nobody replaces the library's functions from outside, so its calls to itself need not go through the PLT.
add_compile_options(-fno-semantic-interposition -fvisibility-inlines-hidden)
string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,-Bsymbolic-functions")

if(VORNIK_STRICT)
    add_compile_options(-Werror)
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -Wl,--no-undefined")
else()
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -Wl,--allow-shlib-undefined")
endif()

if(VORNIK_SANITIZE)
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()
