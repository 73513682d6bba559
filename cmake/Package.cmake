# The relocatable package behind find_package(kxutil).

include(CMakePackageConfigHelpers)

set(package_directory ${CMAKE_INSTALL_LIBDIR}/cmake/kxutil)
configure_package_config_file(cmake/kxutilConfig.cmake.in kxutilConfig.cmake
    INSTALL_DESTINATION ${package_directory})
write_basic_package_version_file(kxutilConfigVersion.cmake COMPATIBILITY SameMajorVersion)

install(EXPORT kxutilTargets NAMESPACE kxutil:: DESTINATION ${package_directory})
install(FILES
    ${PROJECT_BINARY_DIR}/kxutilConfig.cmake
    ${PROJECT_BINARY_DIR}/kxutilConfigVersion.cmake
    DESTINATION ${package_directory})
