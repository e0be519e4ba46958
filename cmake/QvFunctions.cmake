# CMake functions the folders share.

# qv_install_link(<name> <target> <dir> <component>)
#
# Installs the symbolic link <dir>/<name> pointing at <target> into the
# install component.  <dir> is absolute or relative to the install prefix;
# the link honours DESTDIR and a prefix given to "cmake --install --prefix",
# and it goes into the install manifest.
function(qv_install_link name target dir component)
  if(IS_ABSOLUTE "${dir}")
    set(full "${dir}")
  else()
    set(full "\${CMAKE_INSTALL_PREFIX}/${dir}")
  endif()
  install(CODE "
    set(link \"\$ENV{DESTDIR}${full}/${name}\")
    message(STATUS \"Installing: \${link} -> ${target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}${full}\")
    file(CREATE_LINK ${target} \"\${link}\" SYMBOLIC)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"${full}/${name}\")" COMPONENT ${component})
endfunction()

# qv_gtest_discover_tests(<target> [gtest_discover_tests arguments...]
#                         [PROPERTIES <properties>...])
#
# Registers the tests of a GoogleTest program with ctest.  A test that
# skips itself (GTEST_SKIP with the reason) is reported as "Skipped" and
# counted in ctest's summary, also with versions of CMake that do not set
# the pattern themselves.  A test that a failed suite set-up keeps from
# running fails (tests/common/test_main.cpp).
function(qv_gtest_discover_tests target)
  include(GoogleTest)
  cmake_parse_arguments(PARSE_ARGV 1 QV "" "" "PROPERTIES")
  gtest_discover_tests(${target} ${QV_UNPARSED_ARGUMENTS}
    PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${QV_PROPERTIES})
endfunction()

# qv_component_needs(<component> <target>...)
#
# Records that installing <component> needs the targets built.  The top
# level makes a target "<component>_files" that builds every one of them,
# so that "cmake --build --target <component>_files" followed by
# "cmake --install --component <component>" works without building the
# tests, and a program added to the component later cannot be missed.
function(qv_component_needs component)
  set_property(GLOBAL APPEND PROPERTY QV_COMPONENT_TARGETS_${component} ${ARGN})
endfunction()

# qv_make_component_targets(<component>...)
#
# Makes the "<component>_files" target of each component from what
# qv_component_needs recorded.  Called once, at the end of the top level.
function(qv_make_component_targets)
  foreach(component ${ARGN})
    get_property(targets GLOBAL PROPERTY QV_COMPONENT_TARGETS_${component})
    add_custom_target(${component}_files)
    if(targets)
      add_dependencies(${component}_files ${targets})
    endif()
  endforeach()
endfunction()
