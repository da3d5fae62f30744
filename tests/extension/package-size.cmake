# Each package the stores take is at most LIMIT bytes.
#   cmake -D LIMIT=... -D FILES=a,b -P package-size.cmake
string(REPLACE "," ";" FILES "${FILES}")
foreach(file IN LISTS FILES)
    file(SIZE ${file} size)
    message(STATUS "${file}: ${size} bytes")
    if(size GREATER LIMIT)
        message(FATAL_ERROR "${file} is ${size} bytes, over ${LIMIT}")
    endif()
endforeach()
