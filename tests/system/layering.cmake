# Fails when a layer includes a header of a layer above it. The layers share
# one include root, so a header-only include the wrong way would otherwise
# build; the libraries' links only catch what is called.
#   cmake -DSOURCE_DIR=<the repository's src> -P layering.cmake
if(NOT IS_DIRECTORY "${SOURCE_DIR}/core")
    message(FATAL_ERROR "layering.cmake: SOURCE_DIR (${SOURCE_DIR}) holds no core/")
endif()

# What each layer may not include: the layers above it and the program's units.
set(units "edit\\.h|Unit1\\.h")
set(above_core "os|platform")
set(above_os "platform")

set(faults "")
foreach(layer core os platform)
    file(GLOB_RECURSE files "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
    if(DEFINED above_${layer})
        set(forbidden "(^|/)(${above_${layer}})/|(^|/)(${units})$")
    else()
        set(forbidden "(^|/)(${units})$")
    endif()
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
            if(header MATCHES "${forbidden}")
                file(RELATIVE_PATH name "${SOURCE_DIR}" "${file}")
                string(APPEND faults "  src/${name} includes ${header}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "A layer includes a layer above it (core < os < platform < the units):\n${faults}")
endif()
message(STATUS "Every include keeps to the layers")
