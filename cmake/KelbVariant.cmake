# An object library of code that is the same in all three programs, compiled once and linked
# into each. It is compiled without the processor level and the floating-point switch, and a test
# of an undefined macro is an error there: a header that changes with the switches refuses to be
# included (cpu/build_switches.h), and a test of a switch in the code or in what it includes
# stops the build, instead of giving the shared code one program's view of the processor.
function(kelb_add_shared_code name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Werror=undef)
endfunction()

# The shared code of the programs: kelb_internal_check for the definitions (and so the handler
# generators) and kelb_common for the rest. Their objects go into each program's archive: the
# shared code and the processor core call each other, which one archive resolves in any order.
function(kelb_add_common_code)
  kelb_add_shared_code(kelb_internal_check base/internal_check.cpp)
  kelb_add_shared_code(kelb_common ${KELB_COMMON_SOURCES})
  target_link_libraries(kelb_common PRIVATE SDL2::SDL2 X11::X11)
endfunction()

# One deliverable of the tree: <name>_core (everything but main, for the tests and the
# benchmark: its own processor core with the shared code's objects) and the program <name>, with
# the processor level and the floating-point switch given as compile definitions. The opcode
# handlers are generated for the build from its own instruction definitions, into one file per
# top opcode nibble (the generator writes all sixteen).
function(kelb_add_variant name)
  cmake_parse_arguments(V "" "CPU_68020;FPU_68881" "" ${ARGN})
  set(defs KELB_CPU_68020=${V_CPU_68020} KELB_FPU_68881=${V_FPU_68881})

  add_library(${name}_definitions STATIC ${KELB_DEFINITION_SOURCES} $<TARGET_OBJECTS:kelb_internal_check>)
  target_include_directories(${name}_definitions PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name}_definitions PUBLIC ${defs})

  add_executable(${name}_generate_handlers cpu/handlers/generate_handlers.cpp)
  target_link_libraries(${name}_generate_handlers PRIVATE ${name}_definitions)

  set(out ${CMAKE_CURRENT_BINARY_DIR}/generated/${name}/handlers)
  set(generated ${out}/handlers.h ${out}/handler_list.cpp)
  foreach(nibble 0 1 2 3 4 5 6 7 8 9 A B C D E F)
    list(APPEND generated ${out}/handlers_${nibble}.cpp)
  endforeach()
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${name}_generate_handlers ${out}
    DEPENDS ${name}_generate_handlers
    COMMENT "Generating the opcode handlers of ${name}"
    VERBATIM)

  add_library(${name}_core STATIC ${KELB_CORE_SOURCES} ${generated} $<TARGET_OBJECTS:kelb_common>)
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
