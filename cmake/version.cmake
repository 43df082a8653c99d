# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The project's version and its date are those of the newest entry of
# debian/changelog, the one place they are written: the program, the
# Windows resources and installer, the manual page and the package take
# them from here, and the AppStream metainfo's newest release is checked
# against them (tests/version.cmake).
#   CARTABLE_VERSION          0.1, the release: the Debian version without
#                             its epoch, revision or binNMU suffix
#   CARTABLE_VERSION_NUMBERS  0.1, its leading numbers alone, for project()
#   CARTABLE_VERSION_QUAD     0.1.0.30000, the four parts Windows wants
#   CARTABLE_DATE             2026-12-23
#   CARTABLE_MONTH            December 2026, as manual pages date themselves
#
# Any Debian version is read: [EPOCH:]UPSTREAM[-REVISION]. A binNMU (an
# entry with binary-only=yes, or a version ending in +bN, as sbuild writes
# it) rebuilds the same release: the release and its date are the next
# entry's.
#
# The four Windows parts, each at most 65535, keep Debian's order as far as
# four numbers can:
#   MAJOR   EPOCH * 1000 + the first number (an epoch restarts numbering
#           below an older version, so it must outweigh the numbers)
#   MINOR   the second number, PATCH the third (0 where there is none)
#   BUILD   30000 for the release itself; below it a pre-release (~rc2:
#           10000 + 2, whatever the word); above it what follows the
#           numbers (+nmu1, a fourth number .4, a letter: 30000 + 1000 *
#           the fourth number + the suffix's last number)
# A part that would pass 65535 is held at 65535.

# Sets <prefix>_VERSION, _VERSION_NUMBERS, _VERSION_QUAD, _DATE and _MONTH
# in the caller from the changelog file.
function(cartable_parse_changelog changelog prefix)
    file(STRINGS ${changelog} lines REGEX "^(cartable \\(| -- )")
    set(version "")
    set(pending "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^cartable \\(([^)]*)\\) ")
            set(pending ${CMAKE_MATCH_1})
            # A binNMU's entry is not the release's.
            if(line MATCHES "binary-only=yes")
                set(pending "")
            endif()
        elseif(NOT pending STREQUAL "")
            set(version ${pending})
            set(trailer ${line})
            break()
        endif()
    endforeach()
    if(version STREQUAL "")
        message(FATAL_ERROR "${changelog}: no entry of a release (a version and its trailer line)")
    endif()
    # Debian's form: an optional epoch, the upstream version (starting with
    # a digit), an optional revision after the last hyphen.
    if(NOT version MATCHES "^(([0-9]+):)?([0-9][A-Za-z0-9.+~-]*)$")
        message(FATAL_ERROR "${changelog}: not a Debian version: ${version}")
    endif()
    set(epoch 0${CMAKE_MATCH_2})
    set(upstream ${CMAKE_MATCH_3})
    string(REGEX REPLACE "-[A-Za-z0-9.+~]+$" "" upstream ${upstream})
    string(REGEX REPLACE "\\+b[0-9]+$" "" upstream ${upstream})
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)*" numbers ${upstream})
    string(LENGTH ${numbers} length)
    string(SUBSTRING ${upstream} ${length} -1 rest)

    string(REPLACE "." ";" parts ${numbers})
    list(APPEND parts 0 0 0 0)
    list(GET parts 0 major)
    list(GET parts 1 minor)
    list(GET parts 2 patch)
    list(GET parts 3 fourth)
    # The leading numbers, at most four, as CMake's project() takes them.
    string(REGEX MATCH "^[0-9]+(\\.[0-9]+)?(\\.[0-9]+)?(\\.[0-9]+)?" numbers ${numbers})

    set(suffix 0)
    if(rest MATCHES "([0-9]+)[^0-9]*$")
        set(suffix ${CMAKE_MATCH_1})
    endif()
    if(rest MATCHES "^~")
        math(EXPR build "10000 + ${suffix}")
        if(build GREATER 29999)
            set(build 29999)
        endif()
    else()
        math(EXPR build "30000 + 1000 * ${fourth} + ${suffix}")
    endif()
    math(EXPR major "${epoch} * 1000 + ${major}")
    set(quad)
    foreach(part major minor patch build)
        if(${part} GREATER 65535)
            set(${part} 65535)
        endif()
        list(APPEND quad ${${part}})
    endforeach()
    list(JOIN quad . quad)

    if(NOT trailer MATCHES "  [A-Z][a-z][a-z], +([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message(FATAL_ERROR "${changelog}: no date in the entry's last line: ${trailer}")
    endif()
    set(day 0${CMAKE_MATCH_1})
    set(abbreviation ${CMAKE_MATCH_2})
    set(year ${CMAKE_MATCH_3})
    string(REGEX REPLACE "^0([0-9][0-9])$" "\\1" day ${day})
    set(months Jan January Feb February Mar March Apr April May May Jun June Jul July Aug August
               Sep September Oct October Nov November Dec December)
    list(FIND months ${abbreviation} index)
    if(index LESS 0)
        message(FATAL_ERROR "${changelog}: no such month: ${abbreviation}")
    endif()
    math(EXPR number "${index} / 2 + 101")
    string(SUBSTRING ${number} 1 2 number)
    math(EXPR index "${index} + 1")
    list(GET months ${index} month)
    set(${prefix}_VERSION ${upstream} PARENT_SCOPE)
    set(${prefix}_VERSION_NUMBERS ${numbers} PARENT_SCOPE)
    set(${prefix}_VERSION_QUAD ${quad} PARENT_SCOPE)
    set(${prefix}_DATE ${year}-${number}-${day} PARENT_SCOPE)
    set(${prefix}_MONTH "${month} ${year}" PARENT_SCOPE)
endfunction()

# tests/version.cmake includes this file for the function alone.
if(NOT CMAKE_SCRIPT_MODE_FILE)
    cmake_path(SET CARTABLE_CHANGELOG NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../debian/changelog)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CARTABLE_CHANGELOG})
    cartable_parse_changelog(${CARTABLE_CHANGELOG} CARTABLE)
    # For scripts/windows/package.sh, which names the packages after it.
    set(CARTABLE_VERSION ${CARTABLE_VERSION} CACHE INTERNAL "the release's version")
endif()
