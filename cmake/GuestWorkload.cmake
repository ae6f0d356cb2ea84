# Compiles a freestanding C workload for the guest with Debian's m68k cross compiler:
# <out>/<name>.bin (raw bytes linked at 0x1000) and <out>/<name>.sym (its symbols). CPU is the
# compiler's processor option (68020 or 68000); further arguments are options for the compiler.
find_program(M68K_GCC m68k-linux-gnu-gcc REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(M68K_NM m68k-linux-gnu-nm REQUIRED)

# The project's own workload, for the tests and the benchmark.
set(KELB_WORKLOAD_SOURCE ${PROJECT_SOURCE_DIR}/bench/workload.c)
set(KELB_WORKLOAD_HEADER ${PROJECT_SOURCE_DIR}/bench/workload.h)

# A further workload of the same shape that the benchmark runs as well, when one is named.
set(KELB_EXTRA_WORKLOAD "" CACHE FILEPATH
    "A further workload in the shape of bench/workload.c for the benchmark to run as well (empty: none)")
set(KELB_EXTRA_WORKLOAD_CHECKSUM 0x0cbfda50 CACHE STRING
    "The checksum a correct processor computes for the further workload at 400 rounds")

function(kelb_guest_workload name source out cpu rounds stack_top)
  set(elf ${out}/${name}.elf)
  set(bin ${out}/${name}.bin)
  set(sym ${out}/${name}.sym)
  add_custom_command(
    OUTPUT ${bin} ${sym}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${M68K_GCC} -m${cpu} -O2 -Wall -Wextra ${ARGN} -DGUEST -DROUNDS=${rounds}
            "-DSTACK_TOP=\"${stack_top}\"" -ffreestanding -nostdlib -fno-pic -static -Wl,-N -Wl,-Ttext=0x1000
            -Wl,-e,_start -Wl,--build-id=none -Wl,--no-warn-rwx-segments -o ${elf} ${source} -lgcc
    COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${bin}
    COMMAND ${M68K_NM} ${elf} > ${sym}
    DEPENDS ${source} ${KELB_WORKLOAD_HEADER}
    COMMENT "Compiling the guest workload ${name}"
    VERBATIM)
endfunction()
