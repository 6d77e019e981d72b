# NEWS, the one source of the release notes: each version's heading, "srednia VERSION (DATE)",
# and what changed in it, newest first.
#
# srednia_read_news(SOURCE_DIR) sets, from the newest version: srednia_news_version,
# srednia_news_date (YYYY-MM-DD), and srednia_source_date_epoch, the time the packages carry:
# SOURCE_DATE_EPOCH when it is set, otherwise midnight UTC of that date, so that a checkout and a
# source tarball give the same bytes. srednia_debian_changelog(OUTPUT SOURCE_DIR MAINTAINER)
# writes the Debian changelog, one entry a version.

# The seconds from 1970-01-01 to midnight UTC of a date (Howard Hinnant's days_from_civil).
function(srednia_epoch_of_date out year month day)
  if(month LESS_EQUAL 2)
    math(EXPR y "${year} - 1")
    math(EXPR shifted_month "${month} + 9")
  else()
    set(y ${year})
    math(EXPR shifted_month "${month} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR year_of_era "${y} - ${era} * 400")
  math(EXPR day_of_year "(153 * ${shifted_month} + 2) / 5 + ${day} - 1")
  math(EXPR day_of_era
       "${year_of_era} * 365 + ${year_of_era} / 4 - ${year_of_era} / 100 + ${day_of_year}")
  math(EXPR seconds "(${era} * 146097 + ${day_of_era} - 719468) * 86400")
  set(${out} ${seconds} PARENT_SCOPE)
endfunction()

set(srednia_news_heading "^srednia ([0-9]+\\.[0-9]+\\.[0-9]+) \\(([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])\\)\n")

function(srednia_read_news source_dir)
  file(READ "${source_dir}/NEWS" news)
  if(NOT news MATCHES "${srednia_news_heading}")
    message(FATAL_ERROR "NEWS does not begin with a heading such as: srednia 1.0.0 (2026-12-21)")
  endif()
  set(srednia_news_version ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(srednia_news_date "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}" PARENT_SCOPE)
  if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(srednia_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
  else()
    srednia_epoch_of_date(epoch ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    set(srednia_source_date_epoch ${epoch} PARENT_SCOPE)
  endif()
endfunction()

function(srednia_debian_changelog output source_dir maintainer)
  file(READ "${source_dir}/NEWS" rest)
  set(changelog "")
  while(rest MATCHES "${srednia_news_heading}")
    set(version ${CMAKE_MATCH_1})
    srednia_epoch_of_date(epoch ${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4})
    string(LENGTH "${CMAKE_MATCH_0}" heading_length)
    string(SUBSTRING "${rest}" ${heading_length} -1 rest)
    # The version's entry runs up to the next heading.
    string(FIND "${rest}" "\nsrednia " next)
    if(next EQUAL -1)
      set(entry "${rest}")
      set(rest "")
    else()
      string(SUBSTRING "${rest}" 0 ${next} entry)
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${rest}" ${next} -1 rest)
    endif()
    string(REGEX REPLACE "^\n+" "" entry "${entry}")
    string(REGEX REPLACE "\n+$" "" entry "${entry}")
    # The date as Debian writes it, from string(TIMESTAMP), which reads SOURCE_DATE_EPOCH.
    set(epoch_before "$ENV{SOURCE_DATE_EPOCH}")
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    if(epoch_before STREQUAL "")
      unset(ENV{SOURCE_DATE_EPOCH})
    else()
      set(ENV{SOURCE_DATE_EPOCH} "${epoch_before}")
    endif()
    string(APPEND changelog "srednia (${version}) unstable; urgency=medium\n\n${entry}\n\n"
                            " -- ${maintainer}  ${date}\n\n")
  endwhile()
  string(REGEX REPLACE "\n$" "" changelog "${changelog}")
  file(WRITE "${output}" "${changelog}")
endfunction()
