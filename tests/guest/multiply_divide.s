        .include "bench.inc"
| Word forms: D1 is the multiplier or divisor, D0 the destination.
mulu_w: mulu.w  d1,d0
        stop    #0x2700
muls_w: muls.w  d1,d0
        stop    #0x2700
divu_w: divu.w  d1,d0
        stop    #0x2700
divs_w: divs.w  d1,d0
        stop    #0x2700
mulu_w_imm_ffff:
        mulu.w  #0xffff,d0
        stop    #0x2700
muls_w_imm_ffff:
        muls.w  #0xffff,d0
        stop    #0x2700
divu_w_imm_3:
        divu.w  #3,d0
        stop    #0x2700
divs_w_imm_m2:
        divs.w  #-2,d0
        stop    #0x2700
divu_w_postinc:
        divu.w  (a0)+,d0
        stop    #0x2700
divs_w_predec:
        divs.w  -(a0),d0
        stop    #0x2700
divu_w_imm_0:
        divu.w  #0,d0
        stop    #0x2700

| Long forms: D1 is the source; D0 is Dl or Dq, D2 is Dh or Dr.
mulu_l: mulu.l  d1,d0
        stop    #0x2700
muls_l: muls.l  d1,d0
        stop    #0x2700
mulu_l_64:
        mulu.l  d1,d2:d0
        stop    #0x2700
muls_l_64:
        muls.l  d1,d2:d0
        stop    #0x2700
mulu_l_64_same:
        mulu.l  d1,d0:d0
        stop    #0x2700
divu_l: divu.l  d1,d0
        stop    #0x2700
divs_l: divs.l  d1,d0
        stop    #0x2700
divul_l:
        divul.l d1,d2:d0
        stop    #0x2700
divsl_l:
        divsl.l d1,d2:d0
        stop    #0x2700
divu_l_64:
        divu.l  d1,d2:d0
        stop    #0x2700
divs_l_64:
        divs.l  d1,d2:d0
        stop    #0x2700
divu_l_imm_0:
        divu.l  #0,d1
        stop    #0x2700
divs_l_postinc:
        divs.l  (a0)+,d1
        stop    #0x2700
muls_l_pc16:
        .word   0x4c3a, 0x0800, 0x0006  | muls.l (6,pc),d0: the long after the STOP
        stop    #0x2700
        .long   0xfffffffd

| Every source mode of one form in a row; the tests set A0 = 0x3000, D2 = 2 (words) or 4
| (longs) and the data at 0x3000, all 2 for the multiplications and 1 for the divisions.
mulu_w_sources:
        mulu.w  d1,d0
        mulu.w  (a0),d0
        mulu.w  (a0)+,d0
        mulu.w  -(a0),d0
        mulu.w  (2,a0),d0
        mulu.w  (4,a0,d2.w),d0
        mulu.w  0x3008.w,d0
        mulu.w  0x300a.l,d0
        mulu.w  (pc_twos,pc),d0
        mulu.w  (pc_twos,pc,d2.w),d0
        mulu.w  #2,d0
        stop    #0x2700
pc_twos:
        .word   2, 2
divu_w_sources:
        divu.w  d1,d0
        divu.w  (a0),d0
        divu.w  (a0)+,d0
        divu.w  -(a0),d0
        divu.w  (2,a0),d0
        divu.w  (4,a0,d2.w),d0
        divu.w  0x3008.w,d0
        divu.w  0x300a.l,d0
        divu.w  (pc_word_ones,pc),d0
        divu.w  (pc_word_ones,pc,d2.w),d0
        divu.w  #1,d0
        stop    #0x2700
pc_word_ones:
        .word   1, 1
muls_l_sources:
        muls.l  d1,d0
        muls.l  (a0),d0
        muls.l  (a0)+,d0
        muls.l  -(a0),d0
        muls.l  (4,a0),d0
        muls.l  (4,a0,d2.w),d0
        muls.l  0x3010.w,d0
        muls.l  0x3014.l,d0
        muls.l  (pc_long_twos,pc),d0
        muls.l  (pc_long_twos,pc,d2.w),d0
        muls.l  #2,d0
        stop    #0x2700
pc_long_twos:
        .long   2, 2
divu_l_sources:
        divu.l  d1,d0
        divu.l  (a0),d0
        divu.l  (a0)+,d0
        divu.l  -(a0),d0
        divu.l  (4,a0),d0
        divu.l  (4,a0,d2.w),d0
        divu.l  0x3010.w,d0
        divu.l  0x3014.l,d0
        divu.l  (pc_long_ones,pc),d0
        divu.l  (pc_long_ones,pc,d2.w),d0
        divu.l  #1,d0
        stop    #0x2700
pc_long_ones:
        .long   1, 1
