# The layers of the kits and of the application, as the build enforces
# them: configures the project in this folder on the real targets and
# compiles one probe per case, a file that includes a header while linking
# a target. A header of the target itself or of one below it compiles; one
# above it, or the screen's seen from anywhere but app and interface,
# fails, and fails for that header.
#
#   cmake -DBUILD=DIR [-DCXX=COMPILER] [-DGENERATOR=NAME] -P tests/layers/check.cmake

# target header expected
set(cases
  "platform_support Rect.h builds"
  "platform_storage Entry.h builds"
  "platform_kernel Entry.h builds"
  "platform_app Looper.h builds"
  "platform_interface Window.h builds"
  "platform_interface MimeType.h builds"
  "platform_columnlist ColumnListView.h builds"
  "platform_display Display.h builds"
  "vorn_platform Window.h builds"
  "platform_support Entry.h fails"
  "platform_storage Bitmap.h fails"
  "platform_storage TypeConstants.h builds"
  "platform_storage Message.h fails"
  "platform_kernel Looper.h fails"
  "platform_app View.h fails"
  "platform_display Window.h fails"
  "platform_interface CLVColumn.h fails"
  "platform_interface Display.h fails"
  "platform_columnlist Display.h fails"
  "platform_columnlist RemoteControl.h fails"
  "platform_columnlist Accessibility.h fails"
  "platform_access Accessibility.h builds"
  "platform_access Display.h fails"
  "vorn_platform Renderer.h fails"
  "vorn_platform Headless.h fails"
  "vorn_repository PackageList.h builds"
  "vorn_repository Components.h builds"
  "vorn_repository Window.h builds"
  "vorn_repository URLView.h fails"
  "vorn_repository TerminalSession.h fails"
  "vorn_repository ManagerWindow.h fails"
  "vorn_repository Display.h fails"
  "vorn_widgets URLView.h builds"
  "vorn_widgets Package.h fails"
  "vorn_widgets ManagerApp.h fails"
  "vorn_app ManagerWindow.h builds"
  "vorn_app Package.h builds"
  "vorn_app URLView.h builds"
  "vorn_app Display.h fails"
  "vorn_app RemoteControl.h fails")

get_filename_component(source ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
if(NOT BUILD)
  message(FATAL_ERROR "usage: cmake -DBUILD=DIR [-DCXX=COMPILER] [-DGENERATOR=NAME] -P check.cmake")
endif()
if(NOT GENERATOR)
  set(GENERATOR Ninja)
endif()

set(probes)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE " " ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(APPEND probes "probe${index}:${target}:${header}")
  math(EXPR index "${index} + 1")
endforeach()

list(JOIN probes "," probes)
set(configure ${CMAKE_COMMAND} -S ${source} -B ${BUILD} -G ${GENERATOR} -DVORN_PROBES=${probes})
if(CXX)
  list(APPEND configure -DCMAKE_CXX_COMPILER=${CXX})
endif()
execute_process(COMMAND ${configure} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "layers: configure failed:\n${out}")
endif()

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE " " ";" fields "${case}")
  list(GET fields 0 target)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} --target probe${index}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  string(REPLACE "." "\\." pattern "${header}")
  if(expected STREQUAL "builds" AND NOT status EQUAL 0)
    message(SEND_ERROR "layers: ${header} does not compile against ${target}:\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "fails" AND status EQUAL 0)
    message(SEND_ERROR "layers: ${header} compiles against ${target}")
    math(EXPR failures "${failures} + 1")
  elseif(expected STREQUAL "fails" AND NOT out MATCHES "${pattern}(: No such file|' file not found)")
    message(SEND_ERROR "layers: ${header} against ${target} failed, but not for the header:\n${out}")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "layers: ${header} against ${target} ${expected}")
  endif()
  math(EXPR index "${index} + 1")
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "layers: ${failures} of the cases broke the layers")
endif()
