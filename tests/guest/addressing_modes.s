        .include "bench.inc"
| Every addressing mode as a MOVE source or destination, one instruction per snippet. Index
| words of the full format are written out, since their meaning differs between the builds.

| Sources, read by MOVE.W into D0.
rd_dreg:        move.w  d2,d0
                stop    #0x2700
rd_areg:        move.w  a2,d0
                stop    #0x2700
rd_aind:        move.w  (a0),d0
                stop    #0x2700
rd_aipi:        move.w  (a0)+,d0
                stop    #0x2700
rd_apdi:        move.w  -(a0),d0
                stop    #0x2700
rd_ad16:        move.w  (-6,a0),d0
                stop    #0x2700
rd_ad8r:        move.w  (5,a0,d1.w),d0
                stop    #0x2700
rd_absw:        move.w  0x3456.w,d0
                stop    #0x2700
rd_absw_high:   move.w  0x8000.w,d0
                stop    #0x2700
rd_absl:        move.w  0x00123456.l,d0
                stop    #0x2700
rd_pc16:        move.w  (6,pc),d0               | the word after the STOP
                stop    #0x2700
                .word   0xBEEF
rd_pc16_self:   move.w  (0,pc),d0               | its own displacement word
                stop    #0x2700
rd_pc16_long:   move.l  (0,pc),d0               | its displacement word and the STOP opcode
                stop    #0x2700
rd_pc8r:        move.w  (2,pc,d1.w),d0
                stop    #0x2700
                .word   0xC0DE
rd_immd:        move.w  #0x8001,d0
                stop    #0x2700
rd_immd_byte:   .word   0x103C, 0xFF80          | move.b #0x80,d0 with a high byte that is not read
                stop    #0x2700
rd_immd_long:   move.l  #0x80000001,d0
                stop    #0x2700

| Brief index words, with and without scale.
ix_dw:          move.w  (4,a0,d1.w),d0
                stop    #0x2700
ix_dl:          move.w  (4,a0,d1.l),d0
                stop    #0x2700
ix_aw:          move.w  (-128,a0,a3.w),d0
                stop    #0x2700
ix_al:          move.w  (127,a0,a3.l),d0
                stop    #0x2700
ix_base_reg:    move.w  (0,a0,a0.l),d0
                stop    #0x2700
ix_dl4:         move.w  (0,a0,d1.l*4),d0
                stop    #0x2700
ix_dw2:         move.w  (2,a0,d1.w*2),d0
                stop    #0x2700
ix_dw8:         move.w  (0,a0,d1.w*8),d0
                stop    #0x2700
ix_pc_l4:       move.w  (2,pc,d1.l*4),d0
                stop    #0x2700
                .word   0xFACE
| Bit 8 set: a full-format word with a word base displacement to the 68020, a brief word with
| displacement 0x20 to the 68010 class, which then executes the MOVEQ #0,D7.
ix_bit8:        .word   0x3030, 0x1120, 0x7E00
                stop    #0x2700

| The full format (68020 builds).
fu_bs_is_bdl:   .word   0x3030, 0x11F0          | base and index suppressed, long base displacement
                .long   0x00054320
                stop    #0x2700
fu_pre_wod:     .word   0x3030, 0x1122, 0x0040, 0xFFFC
                stop    #0x2700
fu_pre_lod:     .word   0x3030, 0x1123, 0x0040
                .long   0x00010002
                stop    #0x2700
fu_post_wod:    .word   0x3030, 0x1126, 0x0040, 0x0006
                stop    #0x2700
fu_post_lod:    .word   0x3030, 0x1127, 0x0040
                .long   0xFFFF0000
                stop    #0x2700
fu_null_od:     .word   0x3030, 0x1121, 0x0040
                stop    #0x2700
fu_bit2_direct: .word   0x3030, 0x1124, 0x0040  | bit 2 without indirection: base + index
                stop    #0x2700
fu_null_bd:     .word   0x3030, 0x1110
                stop    #0x2700
fu_scale:       .word   0x3030, 0x1D30          | D1.L*4 and a long base displacement
                .long   0x00000100
                stop    #0x2700
fu_areg_index:  .word   0x3030, 0xB120, 0x0010  | A3.W
                stop    #0x2700
fu_bs_index:    .word   0x3030, 0x19A0, 0x0200  | base suppressed, D1.L
                stop    #0x2700
fu_is_post:     .word   0x3030, 0x1166, 0x0040, 0x0008
                stop    #0x2700
fu_pc:          .word   0x303B, 0x0160, 0x0008  | base: the index word's address
                stop    #0x2700
                .word   0xD00D
fu_pc_pre:      .word   0x303B, 0x0162, 0x000A, 0x0002 | pointer in the code, outer displacement 2
                stop    #0x2700
                .long   0x00003100
fu_both:        .word   0x23B0, 0x1122, 0x0040, 0x0002 | move.l ([0x40,a0,d1.w],2),([0x44,a1,d1.w],-2)
                .word   0x1122, 0x0044, 0xFFFE
                stop    #0x2700
fu_lea:         .word   0x43F0, 0x1122, 0x0040, 0x0010 | lea ([0x40,a0,d1.w],0x10),a1
                stop    #0x2700

| Register steps.
st_b_ipi_a0:    move.b  (a0)+,d0
                stop    #0x2700
st_b_ipi_a7:    move.b  (a7)+,d0
                stop    #0x2700
st_b_pdi_a7:    move.b  -(a7),d0
                stop    #0x2700
st_b_pdi_a6:    move.b  -(a6),d0
                stop    #0x2700
st_w_ipi:       move.w  (a1)+,d0
                stop    #0x2700
st_w_pdi:       move.w  -(a1),d0
                stop    #0x2700
st_l_ipi:       move.l  (a1)+,d0
                stop    #0x2700
st_l_pdi_a7:    move.l  -(a7),d0
                stop    #0x2700
st_b_to_ipi_a7: move.b  d0,(a7)+
                stop    #0x2700
st_b_to_pdi_a7: move.b  d0,-(a7)
                stop    #0x2700
st_b_to_pdi_a5: move.b  d0,-(a5)
                stop    #0x2700
st_l_to_ipi:    move.l  d0,(a2)+
                stop    #0x2700
st_w_to_pdi:    move.w  d0,-(a2)
                stop    #0x2700
st_tst_b_a7:    tst.b   (a7)+
                stop    #0x2700
st_clr_b_a7:    clr.b   -(a7)
                stop    #0x2700
st_clr_l_ipi:   clr.l   (a3)+
                stop    #0x2700

| Destinations and the order of extension words: the source's words before the destination's.
dm_dreg:        move.w  d1,d0
                stop    #0x2700
dm_aind:        move.w  d1,(a1)
                stop    #0x2700
dm_ad16:        move.w  d1,(-2,a1)
                stop    #0x2700
dm_ad8r:        move.w  d1,(1,a1,d2.l)
                stop    #0x2700
dm_absw:        move.w  d1,0x8000.w
                stop    #0x2700
dm_absl:        move.w  d1,0x00012346.l
                stop    #0x2700
or_d16_d16:     move.w  (2,a0),(4,a1)
                stop    #0x2700
or_imm_d16:     move.l  #0x11223344,(6,a1)
                stop    #0x2700
or_absl_absw:   move.w  0x00013000.l,0x3040.w
                stop    #0x2700
or_idx_idx:     move.w  (2,a0,d2.w),(4,a1,d3.w)
                stop    #0x2700
or_pc_absl:     move.w  (4,pc),0x00003050.l     | reads the low word of its own abs.L
                stop    #0x2700
or_odd_long:    move.l  (a0),(a1)
                stop    #0x2700
or_same_word:   move.w  (a0)+,-(a0)
                stop    #0x2700
or_byte_pi_pi:  move.b  (a0)+,(a0)+
                stop    #0x2700
or_a0_to_pd_a0: move.l  a0,-(a0)
                stop    #0x2700
