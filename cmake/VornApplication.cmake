# The application's targets, without its entry point, so tests can link
# them; the layers test (tests/layers) builds its probes on them too.
# Its folders are layered as the kits are: the records and the list
# (repository) and the link view (widgets) stand alone; the application
# object, the sessions and the windows stand on both. VORN_ROOT is the
# source folder.
function(vorn_folder name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${VORN_ROOT}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/core/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  foreach(dir IN LISTS ARGN)
    target_include_directories(${name} PUBLIC ${VORN_ROOT}/${dir})
  endforeach()
endfunction()
vorn_folder(vorn_repository repository)
target_link_libraries(vorn_repository PUBLIC vorn_platform)
vorn_folder(vorn_widgets widgets)
target_link_libraries(vorn_widgets PUBLIC vorn_platform)
vorn_folder(vorn_app core sessions windows)
target_link_libraries(vorn_app PUBLIC vorn_repository vorn_widgets)
# The version the program shows, from the build ("1.0.1a2").
target_compile_definitions(vorn_app PUBLIC VORN_VERSION_SHORT="${VORN_VERSION_SHORT}")
