# Assembles one source of 68k guest code into its raw bytes, with Debian's m68k binutils. Run
# by the build as a script (cmake -D... -P AssembleGuest.cmake), so that the tools are looked up
# when the code is built, not when the folder is configured: a build folder configured before
# the binutils were installed builds it all the same.
#   SOURCE    the assembly source
#   OUTPUT    the raw bytes, linked at ORIGIN and padded up to END when END is given
#   WORK_DIR  where the object and the linked file go
#   CPUS      the assembler's processor options, blank-separated
#   INCLUDE   a folder for the source's .include lines (optional)
#   SYMBOLS   a file for the symbols as nm prints them (optional)
foreach(tool as ld objcopy nm)
  string(TOUPPER ${tool} upper)
  find_program(M68K_${upper} m68k-linux-gnu-${tool})
  if(NOT M68K_${upper})
    message(FATAL_ERROR "m68k-linux-gnu-${tool} is missing: the guest code needs the m68k binutils "
                        "(on Debian: apt-get install binutils-m68k-linux-gnu).")
  endif()
endforeach()

get_filename_component(name ${OUTPUT} NAME_WE)
set(object ${WORK_DIR}/${name}.o)
set(linked ${WORK_DIR}/${name}.elf)
separate_arguments(cpu_options UNIX_COMMAND "${CPUS}")
set(include_options)
if(INCLUDE)
  set(include_options -I ${INCLUDE})
endif()
set(pad)
if(END)
  set(pad --pad-to=${END})
endif()

file(MAKE_DIRECTORY ${WORK_DIR})
get_filename_component(output_dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_dir})
execute_process(COMMAND ${M68K_AS} ${cpu_options} --register-prefix-optional ${include_options} -o ${object} ${SOURCE}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${M68K_LD} -N -Ttext=${ORIGIN} -e _origin --no-warn-rwx-segments --build-id=none
                        -o ${linked} ${object}
                COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${M68K_OBJCOPY} -O binary ${pad} ${linked} ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
if(SYMBOLS)
  execute_process(COMMAND ${M68K_NM} ${linked} OUTPUT_FILE ${SYMBOLS} COMMAND_ERROR_IS_FATAL ANY)
endif()
