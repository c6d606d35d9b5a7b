# Fetches a Debian source package's files with apt-get source, through the
# package sources this machine's apt is configured with, without changing
# the system's apt configuration or state: the sources are copied into a
# private configuration with deb-src added, and apt's lists and cache live
# in the build tree.

# Writes the one-line-format source list `in` to `out` as deb-src lines.
function(_apt_source_one_line in out)
    set(lines "")
    if(EXISTS "${in}")
        file(STRINGS "${in}" entries)
        foreach(entry IN LISTS entries)
            if(entry MATCHES "^[ \t]*deb(-src)?[ \t]+(.*)$")
                list(APPEND lines "deb-src ${CMAKE_MATCH_2}")
            endif()
        endforeach()
        list(REMOVE_DUPLICATES lines)
    endif()
    list(JOIN lines "\n" text)
    file(WRITE "${out}" "${text}\n")
endfunction()

# Writes the deb822-format source file `in` to `out` with every stanza of
# type deb-src (stanzas marked "Enabled: no" stay disabled).
function(_apt_source_deb822 in out)
    file(READ "${in}" text)
    string(REGEX REPLACE "(^|\n)[Tt][Yy][Pp][Ee][Ss]:[^\n]*" "\\1Types: deb-src" text "${text}")
    file(WRITE "${out}" "${text}")
endfunction()

# apt_fetch_source(<package> <version> <work dir> <result var> <log var>)
# Downloads <package>=<version>'s source files into <work dir>/download.
# Sets <result var> to TRUE on success; <log var> holds apt's last words.
function(apt_fetch_source package version work result_var log_var)
    set(${result_var} FALSE PARENT_SCOPE)
    find_program(APT_GET_EXECUTABLE apt-get)
    find_program(APT_CONFIG_EXECUTABLE apt-config)
    if(NOT APT_GET_EXECUTABLE OR NOT APT_CONFIG_EXECUTABLE)
        set(${log_var} "apt-get is not installed" PARENT_SCOPE)
        return()
    endif()

    # Where this machine's apt reads its sources from.
    execute_process(COMMAND ${APT_CONFIG_EXECUTABLE} shell
                            SL Dir::Etc::sourcelist/f SP Dir::Etc::sourceparts/d
                    OUTPUT_VARIABLE shell RESULT_VARIABLE failed)
    if(failed)
        set(${log_var} "apt-config failed" PARENT_SCOPE)
        return()
    endif()
    string(REGEX MATCH "SL='([^']*)'" _ "${shell}")
    set(system_list "${CMAKE_MATCH_1}")
    string(REGEX MATCH "SP='([^']*)'" _ "${shell}")
    set(system_parts "${CMAKE_MATCH_1}")

    file(REMOVE_RECURSE "${work}/etc" "${work}/download")
    file(MAKE_DIRECTORY "${work}/etc/sources.list.d" "${work}/lists/partial"
                        "${work}/cache/archives/partial" "${work}/download")
    _apt_source_one_line("${system_list}" "${work}/etc/sources.list")
    if(system_parts AND IS_DIRECTORY "${system_parts}")
        file(GLOB parts LIST_DIRECTORIES false "${system_parts}/*.list" "${system_parts}/*.sources")
        foreach(part IN LISTS parts)
            get_filename_component(name "${part}" NAME)
            if(name MATCHES "\\.list$")
                _apt_source_one_line("${part}" "${work}/etc/sources.list.d/${name}")
            else()
                _apt_source_deb822("${part}" "${work}/etc/sources.list.d/${name}")
            endif()
        endforeach()
    endif()

    # Read after the system's configuration (-c), so proxies and keys set
    # there still apply while the update hooks, which tell the system about
    # its own lists, are cleared.
    set(conf "Dir::Etc::SourceList \"${work}/etc/sources.list\";\n")
    string(APPEND conf "Dir::Etc::SourceParts \"${work}/etc/sources.list.d\";\n")
    string(APPEND conf "Dir::State::Lists \"${work}/lists\";\n")
    string(APPEND conf "Dir::Cache \"${work}/cache\";\n")
    string(APPEND conf "#clear APT::Update::Pre-Invoke;\n")
    string(APPEND conf "#clear APT::Update::Post-Invoke;\n")
    string(APPEND conf "#clear APT::Update::Post-Invoke-Success;\n")
    execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(uid STREQUAL "0")
        # As root apt downloads as the user _apt, who may not write into
        # this build tree.
        string(APPEND conf "APT::Sandbox::User \"root\";\n")
    endif()
    file(WRITE "${work}/apt.conf" "${conf}")

    set(apt ${APT_GET_EXECUTABLE} -c "${work}/apt.conf" -q)
    execute_process(COMMAND ${apt} update
                    RESULT_VARIABLE update_failed OUTPUT_VARIABLE update_out ERROR_VARIABLE update_err)
    execute_process(COMMAND ${apt} source --download-only "${package}=${version}"
                    WORKING_DIRECTORY "${work}/download"
                    RESULT_VARIABLE failed OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(failed)
        set(${log_var} "${update_err}${err}" PARENT_SCOPE)
        return()
    endif()
    set(${result_var} TRUE PARENT_SCOPE)
endfunction()
