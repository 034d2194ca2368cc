# kestplay_layer(NAME DIR): the layer kept in src/DIR and include/DIR (DIR "" for the
# program's own root files) as the static library kestplay_NAME.
#
# All headers live under one include/ tree, so a plain include path would let every layer
# see every other. Instead each layer gets a folder of its own in the build tree holding
# links to just its headers, under their usual names ("DIR/X.h"), and hands that folder only
# to the targets that link it. A layer that includes a header of one it does not link, one
# above it, fails to compile.
set(KESTPLAY_LAYERS "")

# The public API's headers (include/kestplay/), seen by every layer: they hold only the
# standard library, and the small vocabulary types that they define (voices, options, the
# song's shape) are the ones the layers below the API use too. The folder in the build
# tree links to include/kestplay alone, so "kestplay/X.hpp" is all that it adds.
file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/public)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/layers/public)
file(CREATE_LINK ${CMAKE_SOURCE_DIR}/include/kestplay ${CMAKE_BINARY_DIR}/layers/public/kestplay SYMBOLIC)
add_library(kestplay_public_headers INTERFACE)
target_include_directories(kestplay_public_headers INTERFACE ${CMAKE_BINARY_DIR}/layers/public)

function(kestplay_layer name dir)
    if(dir STREQUAL "")
        set(sourceDir ${CMAKE_SOURCE_DIR}/src)
        set(headerDir ${CMAKE_SOURCE_DIR}/include)
        set(linkDir ${CMAKE_BINARY_DIR}/layers/${name})
    else()
        set(sourceDir ${CMAKE_SOURCE_DIR}/src/${dir})
        set(headerDir ${CMAKE_SOURCE_DIR}/include/${dir})
        set(linkDir ${CMAKE_BINARY_DIR}/layers/${name}/${dir})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${sourceDir}/*.cpp)
    list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/src/main.cpp)
    file(GLOB headers CONFIGURE_DEPENDS ${headerDir}/*.h)

    # Links made anew at every configure, so a header removed from the layer disappears.
    file(REMOVE_RECURSE ${CMAKE_BINARY_DIR}/layers/${name})
    file(MAKE_DIRECTORY ${linkDir})
    foreach(header ${headers})
        get_filename_component(headerName ${header} NAME)
        file(CREATE_LINK ${header} ${linkDir}/${headerName} SYMBOLIC)
    endforeach()

    add_library(kestplay_${name} STATIC ${sources})
    # Built to go into the shared library (libkestplay): position independent, and hidden
    # unless the API marks it (KESTPLAY_API).
    set_target_properties(kestplay_${name} PROPERTIES POSITION_INDEPENDENT_CODE ON
        CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_include_directories(kestplay_${name} PUBLIC ${CMAKE_BINARY_DIR}/layers/${name})
    target_link_libraries(kestplay_${name} PUBLIC kestplay_public_headers PRIVATE kestplay_options)
    set(KESTPLAY_LAYERS ${KESTPLAY_LAYERS} kestplay_${name} PARENT_SCOPE)
endfunction()
