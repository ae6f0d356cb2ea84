        .include "bench.inc"
| The bit-field instructions. <op>_reg and <op>_mem take the offset from D2 and the width from
| D3; <op>_reg_imm and <op>_mem_imm take them from the extension word, which the test writes
| before each run (its bits 14-12 name D1). The field is in D0 or at A0; D1 receives the result
| of BFEXTU, BFEXTS and BFFFO and is the source of BFINS.

        .macro field_forms op
\op\()_reg:
        \op     d0{d2:d3}
        stop    #0x2700
\op\()_mem:
        \op     (a0){d2:d3}
        stop    #0x2700
\op\()_reg_imm:
        \op     d0{0:1}
        stop    #0x2700
\op\()_mem_imm:
        \op     (a0){0:1}
        stop    #0x2700
        .endm

        .macro field_forms_to_register op
\op\()_reg:
        \op     d0{d2:d3},d1
        stop    #0x2700
\op\()_mem:
        \op     (a0){d2:d3},d1
        stop    #0x2700
\op\()_reg_imm:
        \op     d0{0:1},d1
        stop    #0x2700
\op\()_mem_imm:
        \op     (a0){0:1},d1
        stop    #0x2700
        .endm

        .irp op,bftst,bfchg,bfclr,bfset
        field_forms \op
        .endr
        .irp op,bfextu,bfexts,bfffo
        field_forms_to_register \op
        .endr
bfins_reg:
        bfins   d1,d0{d2:d3}
        stop    #0x2700
bfins_mem:
        bfins   d1,(a0){d2:d3}
        stop    #0x2700
bfins_reg_imm:
        bfins   d1,d0{0:1}
        stop    #0x2700
bfins_mem_imm:
        bfins   d1,(a0){0:1}
        stop    #0x2700

| Single cases.
bfextu_wrap:
        bfextu  d0{28:8},d1
        stop    #0x2700
bfextu_whole:
        bfextu  d0{0:32},d1
        stop    #0x2700
bfextu_negative:
        bfextu  (a0){d2:8},d1
        stop    #0x2700
bfset_7_25:
        bfset   (a0){7:25}
        stop    #0x2700
bfset_7_26:
        bfset   (a0){7:26}
        stop    #0x2700
bftst_0_1:
        bftst   (a0){0:1}
        stop    #0x2700
bfffo_4_8:
        bfffo   d0{4:8},d1
        stop    #0x2700
bfffo_d2_8:
        bfffo   d0{d2:8},d1
        stop    #0x2700
bfexts_0_4:
        bfexts  (a0){0:4},d1
        stop    #0x2700
bfins_0_8:
        bfins   d1,(a0){0:8}
        stop    #0x2700
bfset_0_8:
        bfset   (a0){0:8}
        stop    #0x2700

| The destination register is written last: it may also hold the field, the offset or the width.
bfffo_into_offset:
        bfffo   d0{d2:d3},d2
        stop    #0x2700
bfextu_into_width:
        bfextu  d0{d2:d3},d3
        stop    #0x2700
bfexts_into_field:
        bfexts  d0{4:8},d0
        stop    #0x2700
bfins_from_field:
        bfins   d0,d0{d2:d3}
        stop    #0x2700

| BFEXTU {3:12} in every control mode and BFINS {3:12} in every alterable one (A0 = 0x30100,
| D4 = 4).
bfextu_ind:
        bfextu  (a0){3:12},d1
        stop    #0x2700
bfextu_disp:
        bfextu  8(a0){3:12},d1
        stop    #0x2700
bfextu_index:
        bfextu  4(a0,d4.w){3:12},d1
        stop    #0x2700
bfextu_absw:
        bfextu  0x3000.w{3:12},d1
        stop    #0x2700
bfextu_absl:
        bfextu  0x30120.l{3:12},d1
        stop    #0x2700
bfextu_pc:
        bfextu  pc_field(pc){3:12},d1
        stop    #0x2700
bfextu_pc_index:
        bfextu  pc_field-4(pc,d4.w){3:12},d1
        stop    #0x2700
bfins_ind:
        bfins   d1,(a0){3:12}
        stop    #0x2700
bfins_disp:
        bfins   d1,8(a0){3:12}
        stop    #0x2700
bfins_index:
        bfins   d1,4(a0,d4.w){3:12}
        stop    #0x2700
bfins_absw:
        bfins   d1,0x3000.w{3:12}
        stop    #0x2700
bfins_absl:
        bfins   d1,0x30120.l{3:12}
        stop    #0x2700
        .even
pc_field:
        .long   0
        .word   0
