# The manual page and the AppStream metainfo's newest release carry the
# project's version and date, which are debian/changelog's newest entry's.
# Usage: cmake -DVERSION=0.1 -DDATE=2026-12-23 -DMONTH="December 2026"
#              -DMANPAGE=cartable.1 -DMETAINFO=org.example.cartable.metainfo.xml -P version.cmake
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
