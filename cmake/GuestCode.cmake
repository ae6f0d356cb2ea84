# The build rule for one source of 68k guest code: cmake/AssembleGuest.cmake, run when the code
# is built, assembles and links it into its raw bytes (OUTPUT) and, when asked, nm's listing of
# its symbols (SYMBOLS). CPUS: the assembler's processor options; END: pad the bytes up to this
# address; INCLUDE: a folder for the source's .include lines; DEPENDS: the files it includes.
set(KELB_ASSEMBLE_GUEST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/AssembleGuest.cmake)

function(kelb_assemble_guest)
  cmake_parse_arguments(G "" "SOURCE;OUTPUT;WORK_DIR;ORIGIN;END;INCLUDE;SYMBOLS;COMMENT" "CPUS;DEPENDS" ${ARGN})
  string(REPLACE ";" " " cpus "${G_CPUS}")
  set(outputs ${G_OUTPUT})
  if(G_SYMBOLS)
    list(APPEND outputs ${G_SYMBOLS})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${G_SOURCE} -DOUTPUT=${G_OUTPUT} -DWORK_DIR=${G_WORK_DIR} -DCPUS=${cpus}
            -DORIGIN=${G_ORIGIN} -DEND=${G_END} -DINCLUDE=${G_INCLUDE} -DSYMBOLS=${G_SYMBOLS}
            -P ${KELB_ASSEMBLE_GUEST_SCRIPT}
    DEPENDS ${G_SOURCE} ${G_DEPENDS} ${KELB_ASSEMBLE_GUEST_SCRIPT}
    COMMENT "${G_COMMENT}"
    VERBATIM)
endfunction()
