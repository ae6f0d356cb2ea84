        .include "bench.inc"
| MOVEM and MOVEP, one instruction per snippet.

| An empty mask still takes its word.
mm_zero_pdi:    .word   0x48E0, 0x0000          | movem.l <none>,-(a0)
                stop    #0x2700
mm_zero_ipi:    .word   0x4CD8, 0x0000          | movem.l (a0)+,<none>
                stop    #0x2700
mm_zero_aind:   .word   0x48D0, 0x0000          | movem.l <none>,(a0)
                stop    #0x2700

| Registers to memory.
mm_all_pdi_a7:  movem.l d0-d7/a0-a6,-(a7)
                stop    #0x2700
mm_a0_pdi_a0:   movem.l a0,-(a0)
                stop    #0x2700
mm_w_pdi_a0:    movem.w d1/a0,-(a0)
                stop    #0x2700
mm_a7_pdi_a7:   movem.l d0/a7,-(a7)
                stop    #0x2700
mm_w_pdi_a7:    movem.w d0-d2,-(a7)
                stop    #0x2700
mm_full_aind:   movem.l d0-d7/a0-a7,(a0)
                stop    #0x2700
mm_full_pdi:    movem.l d0-d7/a0-a7,-(a1)
                stop    #0x2700
mm_w_d0d1_aind: movem.w d0-d1,(a0)
                stop    #0x2700
mm_l_ad16:      movem.l d2/a3,(-8,a1)
                stop    #0x2700
mm_l_ad8r:      movem.l d2/a3,(4,a1,d1.w)
                stop    #0x2700
mm_w_absw:      movem.w d2/a3,0x8000.w
                stop    #0x2700
mm_l_absl:      movem.l d2/a3,0x00012340.l
                stop    #0x2700

| Memory to registers.
mm_w_ipi_d0a1:  movem.w (a0)+,d0/a1
                stop    #0x2700
mm_l_ipi_a0:    movem.l (a0)+,a0
                stop    #0x2700
mm_l_aind_a0:   movem.l (a0),a0
                stop    #0x2700
mm_l_aind_mix:  movem.l (a0),d0/a0/a1
                stop    #0x2700
mm_ld_ad16:     movem.l (-8,a1),d2/a3
                stop    #0x2700
mm_ld_ad8r:     movem.l (4,a1,d1.w),d2/a3
                stop    #0x2700
mm_ld_w_absw:   movem.w 0x8000.w,d2/a3
                stop    #0x2700
mm_ld_l_absl:   movem.l 0x00012340.l,d2/a3
                stop    #0x2700
mm_l_pc16:      movem.l (0,pc),d0               | the long at its own displacement word
                stop    #0x2700
mm_w_pc8r:      movem.w (2,pc,d1.w),d2/d3       | base: the index word, after the mask
                stop    #0x2700
                .word   0x8001, 0x7FFF
mm_ld_full_ipi: movem.l (a7)+,d0-d7/a0-a6
                stop    #0x2700

| MOVEP.
mp_w_ld:        movep.w (-2,a0),d0
                stop    #0x2700
mp_l_ld:        movep.l (0,a0),d0
                stop    #0x2700
mp_w_st:        movep.w d0,(1,a0)
                stop    #0x2700
mp_l_st:        movep.l d0,(0,a0)
                stop    #0x2700
