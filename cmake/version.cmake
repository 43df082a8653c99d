# The project's version and its date are those of the newest entry of
# debian/changelog, the one place they are written: the program, the
# Windows resources and installer, the manual page and the package take
# them from here, and the AppStream metainfo's newest release is checked
# against them (tests/version.cmake).
#   CARTABLE_VERSION       0.1
#   CARTABLE_DATE          2026-12-23
#   CARTABLE_MONTH         December 2026, as manual pages date themselves
function(cartable_read_version)
    cmake_path(SET changelog NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
    file(STRINGS ${changelog} entry_lines REGEX "^(cartable \\(| -- )" LIMIT_COUNT 2)
    list(GET entry_lines 0 heading)
    list(GET entry_lines 1 trailer)
    # A Debian revision (0.1-2) is the package's, not the program's.
    if(NOT heading MATCHES "^cartable \\(([0-9]+(\\.[0-9]+)*)(-[^)]*)?\\) ")
        message(FATAL_ERROR "debian/changelog: no version in its first line: ${heading}")
    endif()
    set(CARTABLE_VERSION ${CMAKE_MATCH_1} PARENT_SCOPE)
    if(NOT trailer MATCHES "  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "debian/changelog: no date in the first entry's last line: ${trailer}")
    endif()
    set(day 0${CMAKE_MATCH_1})
    set(abbreviation ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    string(REGEX REPLACE "^0([0-9][0-9])$" "\\1" day ${day})
    set(months Jan January Feb February Mar March Apr April May May Jun June Jul July Aug August
               Sep September Oct October Nov November Dec December)
    list(FIND months ${abbreviation} index)
    if(index LESS 0)
        message(FATAL_ERROR "debian/changelog: no such month: ${abbreviation}")
    endif()
    math(EXPR number "${index} / 2 + 101")
    string(SUBSTRING ${number} 1 2 number)
    math(EXPR index "${index} + 1")
    list(GET months ${index} month)
    set(CARTABLE_DATE ${year}-${number}-${day} PARENT_SCOPE)
    set(CARTABLE_MONTH "${month} ${year}" PARENT_SCOPE)
endfunction()
cartable_read_version()
