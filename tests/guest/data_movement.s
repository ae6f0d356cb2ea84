        .include "bench.inc"
| MOVE, MOVEA, LEA, PEA, CLR and TST, one instruction per snippet. The register-only forms
| (MOVEQ, EXG, EXT, SWAP, CLR Dn) are written by the tests for every register number.

mv_byte:        move.b  d1,d0
                stop    #0x2700
mv_word:        move.w  d1,d0
                stop    #0x2700
mv_long:        move.l  d1,d0
                stop    #0x2700
mv_byte_80:     move.b  #0x80,d0
                stop    #0x2700

mva_w_imm:      movea.w #0x8000,a0
                stop    #0x2700
mva_w_a1:       movea.w a1,a0
                stop    #0x2700
mva_w_d1_a7:    movea.w d1,a7
                stop    #0x2700
mva_l_pi:       movea.l (a1)+,a0
                stop    #0x2700
mva_w_pi_self:  movea.w (a0)+,a0
                stop    #0x2700

lea_pc:         lea     (0,pc),a0               | its own displacement word
                stop    #0x2700
lea_ad16:       lea     (-4,a1),a0
                stop    #0x2700
lea_self:       lea     (4,a0),a0
                stop    #0x2700
lea_aind:       lea     (a1),a5
                stop    #0x2700
lea_idx:        lea     (2,a1,d1.w),a2
                stop    #0x2700
lea_absw:       lea     0x8000.w,a3
                stop    #0x2700
lea_absl:       lea     0x00123456.l,a7
                stop    #0x2700
lea_pc_idx:     lea     (-2,pc,d1.w),a4
                stop    #0x2700

pea_a7:         pea     (a7)
                stop    #0x2700
pea_8a7:        pea     (8,a7)
                stop    #0x2700
pea_pc:         pea     (0,pc)
                stop    #0x2700
pea_absw:       pea     0x9000.w
                stop    #0x2700
pea_idx_a7:     pea     (-4,a7,d1.l)
                stop    #0x2700

clr_w_aind:     clr.w   (a0)
                stop    #0x2700
clr_l_ad16:     clr.l   (6,a0)
                stop    #0x2700
clr_b_ipi_a7:   clr.b   (a7)+
                stop    #0x2700
clr_w_pdi:      clr.w   -(a0)
                stop    #0x2700
clr_b_absl:     clr.b   0x00013001.l
                stop    #0x2700

tst_b_d0:       tst.b   d0
                stop    #0x2700
tst_w_d0:       tst.w   d0
                stop    #0x2700
tst_l_d0:       tst.l   d0
                stop    #0x2700
tst_w_a0:       tst.w   a0
                stop    #0x2700
tst_l_a0:       tst.l   a0
                stop    #0x2700
tst_l_imm0:     tst.l   #0
                stop    #0x2700
tst_b_imm:      .word   0x4A3C, 0x7F00          | tst.b #0: the word's high byte is not read
                stop    #0x2700
tst_w_ipi:      tst.w   (a0)+
                stop    #0x2700
tst_l_pc:       tst.l   (-2,pc)                 | its own opcode and displacement word
                stop    #0x2700
