include(CMakePackageConfigHelpers)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Vornik)
set(header_dir ${CMAKE_INSTALL_INCLUDEDIR}/vornik)

# Everything that an install copies is built by this one target, which scripts/run builds.
set(installed_libraries vornik vornik_platform vornik_headless)
set(installed_programs engine host)
add_custom_target(installable)
add_dependencies(installable ${installed_libraries} ${installed_programs})

set_target_properties(vornik PROPERTIES INSTALL_RPATH $ORIGIN)
file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(${installed_programs} PROPERTIES INSTALL_RPATH $ORIGIN/${bin_to_lib})
set_target_properties(vornik_platform PROPERTIES EXPORT_NAME platform)
set_target_properties(vornik_headless PROPERTIES EXPORT_NAME headless)

install(TARGETS ${installed_libraries} EXPORT VornikTargets INCLUDES DESTINATION ${header_dir})
install(TARGETS ${installed_programs})
install(DIRECTORY src/ platform DESTINATION ${header_dir} FILES_MATCHING PATTERN *.h)
install(CODE "include(${CMAKE_CURRENT_LIST_DIR}/RelativeIncludes.cmake)
              relative_includes(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${header_dir}\")")

install(EXPORT VornikTargets NAMESPACE Vornik:: DESTINATION ${package_dir})
write_basic_package_version_file(VornikConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/VornikConfig.cmake ${PROJECT_BINARY_DIR}/VornikConfigVersion.cmake DESTINATION ${package_dir})
