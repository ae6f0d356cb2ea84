# Builds the shared integer workload for the guest with Debian's m68k cross compiler:
# <out>/<name>.bin (raw bytes linked at 0x1000) and <out>/<name>.sym (its symbols).
# CPU is the compiler's processor option (68020 or 68000).
find_program(M68K_GCC m68k-linux-gnu-gcc REQUIRED)
find_program(M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
find_program(M68K_NM m68k-linux-gnu-nm REQUIRED)
set(KELB_WORKLOAD_SOURCE ${PROJECT_SOURCE_DIR}/../shared/bench/workload.c CACHE FILEPATH
    "The shared benchmark workload")

function(kelb_guest_workload name out cpu rounds stack_top)
  set(elf ${out}/${name}.elf)
  set(bin ${out}/${name}.bin)
  set(sym ${out}/${name}.sym)
  add_custom_command(
    OUTPUT ${bin} ${sym}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}
    COMMAND ${M68K_GCC} -m${cpu} -O2 -DGUEST -DROUNDS=${rounds} "-DSTACK_TOP=\"${stack_top}\""
            -ffreestanding -nostdlib -fno-pic -static -Wl,-N -Wl,-Ttext=0x1000 -Wl,-e,_start
            -Wl,--build-id=none -Wl,--no-warn-rwx-segments -o ${elf} ${KELB_WORKLOAD_SOURCE} -lgcc
    COMMAND ${M68K_OBJCOPY} -O binary ${elf} ${bin}
    COMMAND ${M68K_NM} ${elf} > ${sym}
    DEPENDS ${KELB_WORKLOAD_SOURCE}
    COMMENT "Compiling the guest workload ${name}"
    VERBATIM)
endfunction()
