        .include "bench.inc"
| BTST, BCHG, BCLR and BSET on D0 and on the byte at A0, with the bit number in D1 (_dyn) or in
| the extension word (_st, written by the test before each run); TAS.

        .macro bit_forms op
\op\()_dyn_reg:
        \op     d1,d0
        stop    #0x2700
\op\()_dyn_mem:
        \op     d1,(a0)
        stop    #0x2700
\op\()_st_reg:
        \op     #0,d0
        stop    #0x2700
\op\()_st_mem:
        \op     #0,(a0)
        stop    #0x2700
        .endm

        .irp op,btst,bchg,bclr,bset
        bit_forms \op
        .endr

| BCHG #2 in every mode (A0 = 0x30010, D2 = 2). The PC-relative forms are not in the assembler's
| set for BCHG, so they are written as words; their byte lies just before them.
bchg_ind:
        bchg    #2,(a0)
        stop    #0x2700
bchg_postinc:
        bchg    #2,(a0)+
        stop    #0x2700
bchg_predec:
        bchg    #2,-(a0)
        stop    #0x2700
bchg_disp:
        bchg    #2,4(a0)
        stop    #0x2700
bchg_index:
        bchg    #2,6(a0,d2.w)
        stop    #0x2700
bchg_absw:
        bchg    #2,0x3000.w
        stop    #0x2700
bchg_absl:
        bchg    #2,0x30020.l
        stop    #0x2700
        .even
pc_byte:
        .word   0
bchg_pc:
        .word   0x087a, 2               | bchg #2,pc_byte(pc)
        .word   pc_byte-.
        stop    #0x2700
bchg_pc_index:
        .word   0x087b, 2               | bchg #2,pc_byte-2(pc,d2.w)
        .word   0x2000 + ((pc_byte - . - 2) & 0xff)
        stop    #0x2700
bclr_pc:
        .word   0x08ba, 0               | bclr #0,pc_byte(pc)
        .word   pc_byte-.
        stop    #0x2700
bset_dyn_pc_index:
        .word   0x03fb                  | bset d1,pc_byte-2(pc,d2.w)
        .word   0x2000 + ((pc_byte - . - 2) & 0xff)
        stop    #0x2700
bchg_dyn_pc:
        .word   0x037a                  | bchg d1,pc_byte(pc)
        .word   pc_byte-.
        stop    #0x2700

| BTST with the bit number in D1 on an immediate and on PC-relative bytes.
btst_dyn_imm:
        btst    d1,#0xA5
        stop    #0x2700
btst_st_imm:
        .word   0x083c, 0, 0x00A5       | btst #0,#0xA5
        stop    #0x2700
btst_dyn_pc:
        btst    d1,pc_byte(pc)
        stop    #0x2700
btst_st_pc_index:
        btst    #0,pc_byte-2(pc,d2.w)
        stop    #0x2700
bchg_sp_postinc:
        bchg    #7,(a7)+
        stop    #0x2700

| TAS on D0 and on memory.
tas_reg:
        tas     d0
        stop    #0x2700
tas_ind:
        tas     (a0)
        stop    #0x2700
tas_postinc:
        tas     (a0)+
        stop    #0x2700
tas_predec:
        tas     -(a0)
        stop    #0x2700
tas_absl:
        tas     0x30020.l
        stop    #0x2700
