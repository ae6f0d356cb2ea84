        .include "bench.inc"
move_postinc_to_postinc:
        move.b  (a0)+,(a0)+
        stop    #0x2700
move_long_abs:
        move.l  0x2000.l,d3
        stop    #0x2700
moveq_minus_one:
        moveq   #-1,d0
        stop    #0x2700
movea_word:
        movea.w #0x8000,a0
        stop    #0x2700
branch_if_equal:
        moveq   #0,d1
        beq.s   1f
        moveq   #1,d1
1:      bra.w   2f
        moveq   #2,d1
2:      stop    #0x2700
