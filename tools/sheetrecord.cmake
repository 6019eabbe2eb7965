# A record of the sheets the build or an install made: one "<SHA-256>  <file name>" line per sheet, as
# sha256sum writes them. A file whose name and hash are in the record is the build's own to replace or
# remove; any other file is someone else's.

# The record's lines in `out`, none when there is no record.
function(citymap_read_record record out)
    set(lines "")
    if(EXISTS "${record}")
        file(STRINGS "${record}" lines REGEX "^[0-9a-f]+  [^/]+$")
    endif()
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Whether `file` is still the one recorded in `lines` under `name`.
function(citymap_is_recorded lines name file out)
    set(recorded FALSE)
    if(EXISTS "${file}" AND NOT IS_DIRECTORY "${file}")
        file(SHA256 "${file}" hash)
        list(FIND lines "${hash}  ${name}" at)
        if(at GREATER_EQUAL 0)
            set(recorded TRUE)
        endif()
    endif()
    set(${out} ${recorded} PARENT_SCOPE)
endfunction()

# Removes from `dir` the files that `record` holds unchanged, and the record.
function(citymap_remove_recorded dir record)
    citymap_read_record("${record}" lines)
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^[0-9a-f]+  " "" name "${line}")
        citymap_is_recorded("${lines}" "${name}" "${dir}/${name}" ours)
        if(ours)
            file(REMOVE "${dir}/${name}")
        endif()
    endforeach()
    file(REMOVE "${record}")
endfunction()
