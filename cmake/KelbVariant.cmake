# The handler files of a build, as its generator names them: the generator is compiled and run
# while the build is configured, and configuring runs again when the decoder or the definitions
# change, so the files that the build compiles are those that the generator writes (which it
# checks when it writes them). Sets list_var to the file that holds the names and files_var to
# the names.
function(kelb_handler_files name defs list_var files_var)
  set(sources cpu/handlers/generate_handlers.cpp ${KELB_DEFINITION_SOURCES})
  list(TRANSFORM sources PREPEND ${PROJECT_SOURCE_DIR}/)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}/handler_files.txt)
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/generated/${name})
  list(TRANSFORM defs PREPEND -D OUTPUT_VARIABLE definitions)
  try_run(run_result compile_result ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}/list
    SOURCES ${sources}
    CMAKE_FLAGS -DINCLUDE_DIRECTORIES=${PROJECT_SOURCE_DIR}
    COMPILE_DEFINITIONS ${definitions}
    COMPILE_OUTPUT_VARIABLE compile_output
    RUN_OUTPUT_VARIABLE run_output
    ARGS --list ${list_file})
  if(NOT compile_result OR NOT run_result EQUAL 0)
    message(FATAL_ERROR "The handler generator of ${name} did not name its files:\n${compile_output}${run_output}")
  endif()
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources}
               ${PROJECT_SOURCE_DIR}/cpu/decoder.h ${PROJECT_SOURCE_DIR}/cpu/mnemonics.h)
  file(STRINGS ${list_file} files)
  set(${list_var} ${list_file} PARENT_SCOPE)
  set(${files_var} ${files} PARENT_SCOPE)
endfunction()

# One deliverable of the tree: <name>_core (everything but main, for the tests and the
# benchmark) and the program <name>, with the processor level and the floating-point switch
# given as compile definitions. The opcode handlers are generated for the build from its own
# instruction definitions; the generator also names the files it writes (kelb_handler_files).
function(kelb_add_variant name)
  cmake_parse_arguments(V "" "CPU_68020;FPU_68881" "" ${ARGN})
  set(defs KELB_CPU_68020=${V_CPU_68020} KELB_FPU_68881=${V_FPU_68881})

  add_library(${name}_definitions STATIC ${KELB_DEFINITION_SOURCES})
  target_include_directories(${name}_definitions PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name}_definitions PUBLIC ${defs})

  add_executable(${name}_generate_handlers cpu/handlers/generate_handlers.cpp)
  target_link_libraries(${name}_generate_handlers PRIVATE ${name}_definitions)

  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}/handlers)
  kelb_handler_files(${name} "${defs}" list_file files)
  set(generated)
  foreach(file ${files})
    list(APPEND generated ${out}/${file})
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${name}_generate_handlers ${out} ${list_file}
    DEPENDS ${name}_generate_handlers
    COMMENT "Generating the opcode handlers of ${name}"
    VERBATIM)

  add_library(${name}_core STATIC ${KELB_CORE_SOURCES} ${generated})
  if(V_FPU_68881)
    target_sources(${name}_core PRIVATE ${KELB_FPU_SOURCES})
  endif()
  # The execution loop's common path (some 50 bytes) starts on a 64-byte line, so that the
  # front end fetches each step from one line: across two, the whole emulator runs some 12%
  # slower.
  set_source_files_properties(cpu/execution.cpp PROPERTIES COMPILE_OPTIONS -falign-loops=64)
  target_include_directories(${name}_core PUBLIC ${PROJECT_SOURCE_DIR} PRIVATE ${out})
  target_link_libraries(${name}_core PUBLIC ${name}_definitions PRIVATE SDL2::SDL2 X11::X11)

  add_executable(${name} shell/main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_core)
endfunction()
