# Vornik::vornik    the compiler and its runtimes
# Vornik::headless  an OpenGL context without a window, for hosts that have none of their own

include(CMakeFindDependencyMacro)
find_dependency(Boost 1.74)
find_dependency(Threads)
find_dependency(OpenGL COMPONENTS OpenGL EGL)

include(${CMAKE_CURRENT_LIST_DIR}/VornikTargets.cmake)
