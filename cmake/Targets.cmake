# How the project's targets are built. The build tree has the shape of the install tree, so
# bundles and resources are found the same way in both.
#
# The package keeps to folders of its own: its headers lie in KXUTIL_INCLUDE_DIR, and its bundles
# and message texts in KXUTIL_INSTALL_PATH, which the libraries find next to themselves as the
# install path. Both are relative to the prefix.
set(KXUTIL_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/kxutil-${PROJECT_VERSION_MAJOR})
set(KXUTIL_INSTALL_PATH ${CMAKE_INSTALL_LIBDIR}/kxutil)

set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
set(CMAKE_LINK_DEPENDS_NO_SHARED ON)
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR})

if(KXUTIL_DEVELOPER_MODE)
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Werror)
endif()

if(KXUTIL_SANITIZERS)
    add_compile_options(-fsanitize=${KXUTIL_SANITIZERS} -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=${KXUTIL_SANITIZERS})
endif()

# Lets `target`, installed in `directory`, find our libraries wherever the prefix is moved.
function(kxutil_find_libraries_from target directory)
    file(RELATIVE_PATH to_libraries /${directory} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${to_libraries}")
endfunction()

# One floor of the project: the shared library `target`, known to users as kxutil::`name`, with
# its public headers in the directory `headers`. Its folders add their sources themselves.
function(kxutil_add_library target name headers)
    add_library(${target} SHARED)
    add_library(kxutil::${name} ALIAS ${target})
    set_target_properties(${target} PROPERTIES
        EXPORT_NAME ${name}
        VERSION ${PROJECT_VERSION}
        SOVERSION ${PROJECT_VERSION_MAJOR})
    kxutil_find_libraries_from(${target} ${CMAKE_INSTALL_LIBDIR})
    target_compile_features(${target} PUBLIC cxx_std_20)
    # Boost's archives assert on some bad input before they throw for it. Every build must throw.
    target_compile_definitions(${target} PRIVATE BOOST_DISABLE_ASSERTS)
    target_include_directories(${target}
        PUBLIC $<BUILD_INTERFACE:${CMAKE_CURRENT_SOURCE_DIR}/${headers}>
        PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
    install(TARGETS ${target} EXPORT kxutilTargets INCLUDES DESTINATION ${KXUTIL_INCLUDE_DIR})
    install(DIRECTORY ${headers}/ DESTINATION ${KXUTIL_INCLUDE_DIR})
endfunction()

# A plug-in bundle, built from the remaining arguments, where the service framework looks for it:
# the product names its bundles by their path under the install path.
function(kxutil_add_bundle target)
    set(directory ${KXUTIL_INSTALL_PATH}/bin/win64)
    add_library(${target} MODULE ${ARGN})
    set_target_properties(${target} PROPERTIES
        PREFIX ""
        LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${directory})
    kxutil_find_libraries_from(${target} ${directory})
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
    install(TARGETS ${target} LIBRARY DESTINATION ${directory})
endfunction()
