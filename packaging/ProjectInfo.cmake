# What names this build: its version and the desktop's id for it. Included by
# the root CMakeLists.txt before project().
#
# The version has one home, the first line of packaging/changelog:
#   ashgrind (VERSION) DISTRIBUTION; urgency=...
# A build for one Debian release appends ASHGRIND_VERSION_SUFFIX to it
# (scripts/package --release: ~deb12u1, ~deb13u1), so that each release's
# package is told apart and a newer release's sorts higher.

set(ASHGRIND_APP_ID org.ashgrind.Ashgrind)

file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^ashgrind \\((([0-9]+(\\.[0-9]+)*)[^) ]*)\\) ")
    message(FATAL_ERROR "packaging/changelog must start with \"ashgrind (VERSION) ...\", not \"${changelog_head}\"")
endif()
set(ASHGRIND_CHANGELOG_VERSION ${CMAKE_MATCH_1})
# CMake's project() takes the leading numbers only.
set(ASHGRIND_NUMERIC_VERSION ${CMAKE_MATCH_2})

set(ASHGRIND_VERSION_SUFFIX "" CACHE STRING
    "Appended to the changelog's version, as ~deb12u1 for a package built for Debian 12")
if(NOT ASHGRIND_VERSION_SUFFIX MATCHES "^[A-Za-z0-9.+~]*$")
    message(FATAL_ERROR "ASHGRIND_VERSION_SUFFIX may only hold letters, digits, '.', '+' and '~'")
endif()
# What --version says, the manual page shows and the package is called.
set(ASHGRIND_PACKAGE_VERSION ${ASHGRIND_CHANGELOG_VERSION}${ASHGRIND_VERSION_SUFFIX})

# The first entry's date (" -- NAME <MAIL>  Mon, 14 Dec 2026 12:00:00 +0000"),
# as YYYY-MM-DD for the manual page.
foreach(line ${changelog_lines})
    if(line MATCHES "^ -- .*  [A-Z][a-z][a-z], ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        set(day ${CMAKE_MATCH_1})
        set(month_name ${CMAKE_MATCH_2})
        set(year ${CMAKE_MATCH_3})
        set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
        list(FIND month_names ${month_name} month)
        break()
    endif()
endforeach()
if(NOT DEFINED month OR month LESS 0)
    message(FATAL_ERROR "packaging/changelog: the first entry has no trailer line with its date")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" day_digits)
if(day_digits EQUAL 1)
    set(day 0${day})
endif()
if(month LESS 10)
    set(month 0${month})
endif()
set(ASHGRIND_RELEASE_DATE ${year}-${month}-${day})
