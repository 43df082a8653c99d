# SPDX-FileCopyrightText: 2026-2027 Cars developers
# SPDX-License-Identifier: MIT
# The manual page and the AppStream metainfo's newest release carry the
# project's version and date, which are debian/changelog's newest entry's;
# and cmake/version.cmake reads each form a Debian version takes.
# Usage: cmake -DVERSION=0.1 -DDATE=2026-12-23 -DMONTH="December 2026"
#              -DMANPAGE=cartable.1 -DMETAINFO=org.example.cartable.metainfo.xml
#              -DWORK=FOLDER -P version.cmake
cmake_minimum_required(VERSION 3.25)
file(STRINGS ${MANPAGE} heading REGEX "^\\.TH ")
set(expected ".TH CARTABLE 1 \"${MONTH}\" \"cartable ${VERSION}\" \"User Commands\"")
if(NOT heading STREQUAL expected)
    message(FATAL_ERROR "${MANPAGE}: ${heading}\n  expected: ${expected}")
endif()
# AppStream lists releases newest first.
file(READ ${METAINFO} metainfo)
string(REGEX MATCH "<release [^>]*>" newest "${metainfo}")
set(expected "<release version=\"${VERSION}\" date=\"${DATE}\"")
string(FIND "${newest}" "${expected}" at)
if(NOT at EQUAL 0)
    message(FATAL_ERROR "${METAINFO}: the newest release is ${newest}\n"
                        "  expected: ${expected}>, as in debian/changelog")
endif()
message(STATUS "version ${VERSION} of ${DATE} in the changelog, the manual page and the metainfo")

# Each row: the newest entry's version (and "binary-only" where the entry
# says binary-only=yes, as sbuild writes a binNMU's), then what is read from
# it: the release, project()'s numbers, the Windows parts and the date.
# Under each entry is the release 0.1 of 23 December 2026, which a binNMU
# rebuilds.
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/version.cmake)
set(rows
    "0.1||0.1|0.1|0.1.0.30000|2027-01-04"
    "0.1+b1|binary-only|0.1|0.1|0.1.0.30000|2026-12-23"
    "0.1-1+b2||0.1|0.1|0.1.0.30000|2027-01-04"
    "1:0.2||0.2|0.2|1000.2.0.30000|2027-01-04"
    "0.2~rc1||0.2~rc1|0.2|0.2.0.10001|2027-01-04"
    "0.2~rc1-2||0.2~rc1|0.2|0.2.0.10001|2027-01-04"
    "0.2+nmu1||0.2+nmu1|0.2|0.2.0.30001|2027-01-04"
    "0.2-3||0.2|0.2|0.2.0.30000|2027-01-04"
    "2:1.2.3-4-5~bpo12+1||1.2.3-4|1.2.3|2001.2.3.30004|2027-01-04"
    "1.2.3.4.5||1.2.3.4.5|1.2.3.4|1.2.3.34000|2027-01-04"
    "0.2a||0.2a|0.2|0.2.0.30000|2027-01-04"
    "20270104||20270104|20270104|65535.0.0.30000|2027-01-04"
)
set(release "cartable (0.1) unstable; urgency=medium\n\n  * Release.\n\n"
            " -- A <a@example.org>  Wed, 23 Dec 2026 18:00:00 +0000\n")
foreach(row IN LISTS rows)
    string(REPLACE "|" ";" row "${row}")
    list(GET row 0 version)
    list(GET row 1 kind)
    list(SUBLIST row 2 4 want)
    list(JOIN want " " want)
    set(urgency "urgency=medium")
    if(kind STREQUAL "binary-only")
        set(urgency "urgency=low, binary-only=yes")
    endif()
    set(changelog ${WORK}/changelog)
    file(WRITE ${changelog} "cartable (${version}) unstable; ${urgency}\n\n  * A change.\n\n"
                            " -- A <a@example.org>  Mon,  4 Jan 2027 09:00:00 +0000\n\n" ${release})
    cartable_parse_changelog(${changelog} GOT)
    set(got "${GOT_VERSION} ${GOT_VERSION_NUMBERS} ${GOT_VERSION_QUAD} ${GOT_DATE}")
    if(NOT got STREQUAL want)
        message(SEND_ERROR "${version} ${kind}: read ${got}\n  expected: ${want}")
    endif()
endforeach()
