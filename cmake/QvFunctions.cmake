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
