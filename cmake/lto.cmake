# Link-time optimisation in release builds: the screen's byte-by-byte output
# crosses library boundaries on every character. Only the programs made with
# vardolin_add_optimised_executable get it: they are built from their
# libraries' sources compiled once more for it, while the tests link the
# libraries as they are and so link in a fraction of the time. (The objects
# of a link-time optimised library hold no machine code a plain link could
# use.) The web page's build has nothing but its program: everything there,
# optimised for size (MinSizeRel: the page is loaded over the network), where
# it takes a quarter off the .wasm.
# Not for Windows: there it would only lengthen the links.
set(vardolin_lto OFF)
if((CMAKE_BUILD_TYPE STREQUAL "Release" OR (EMSCRIPTEN AND CMAKE_BUILD_TYPE STREQUAL "MinSizeRel"))
   AND VARDOLIN_LTO AND NOT WIN32)
  if(EMSCRIPTEN)
    # CMake's check does not pass emscripten's compiler, which takes -flto.
    add_compile_options(-flto)
    add_link_options(-flto)
  else()
    include(CheckIPOSupported)
    check_ipo_supported(RESULT ipo_supported OUTPUT ipo_output)
    if(ipo_supported)
      set(vardolin_lto ON)
    endif()
  endif()
endif()

# The static libraries of the project that <target> links, directly or
# through interface libraries, in <libraries>.
function(vardolin_linked_libraries target libraries)
  set(found)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    get_target_property(type ${current} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${current} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${current} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(TARGET ${link} AND link MATCHES "^vardolin_" AND NOT link IN_LIST found)
        get_target_property(type ${link} TYPE)
        if(type STREQUAL "STATIC_LIBRARY")
          list(APPEND found ${link})
        endif()
        list(APPEND queue ${link})
      endif()
    endforeach()
  endwhile()
  set(${libraries} ${found} PARENT_SCOPE)
endfunction()

# vardolin_add_optimised_executable(<name> SOURCES <files...> LIBS <libs...>):
# add_executable and target_link_libraries, link-time optimised where the
# build has it.
function(vardolin_add_optimised_executable name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${P_SOURCES})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  if(NOT vardolin_lto)
    return()
  endif()
  # Each library once more from its sources, in an object library shared by
  # the programs, with the library's include paths and definitions; out of
  # the compile database, which has each source once already.
  vardolin_linked_libraries(${name} libraries)
  foreach(library IN LISTS libraries)
    set(objects ${library}_lto_objects)
    if(NOT TARGET ${objects})
      get_target_property(dir ${library} SOURCE_DIR)
      get_target_property(files ${library} SOURCES)
      set(sources)
      foreach(file IN LISTS files)
        cmake_path(ABSOLUTE_PATH file BASE_DIRECTORY ${dir})
        list(APPEND sources ${file})
      endforeach()
      add_library(${objects} OBJECT ${sources})
      target_include_directories(${objects} PRIVATE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
      target_compile_definitions(${objects} PRIVATE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
      set_target_properties(${objects} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON
                                                  EXPORT_COMPILE_COMMANDS OFF)
    endif()
    # Ahead of the libraries, which the linker then has no need to open.
    target_link_libraries(${name} PRIVATE ${objects})
  endforeach()
  set_target_properties(${name} PROPERTIES INTERPROCEDURAL_OPTIMIZATION ON)
endfunction()
