        .include "bench.inc"

| CHK with a bound in memory behind (d16,A0): the frame's return address is the next
| instruction, its instruction address the CHK.
chk_word_d16:
        chk.w   4(a0),d0
after_chk_word:
        stop    #0x2700
chk_word_postinc:
        chk.w   (a0)+,d0
        stop    #0x2700
chk_long_register:
        chk.l   d1,d0
        stop    #0x2700

| CMP2 and CHK2 with the bounds pair at A1.
cmp2_byte_d0:
        cmp2.b  (a1),d0
        stop    #0x2700
cmp2_byte_a0:
        cmp2.b  (a1),a0
        stop    #0x2700
cmp2_word_d0:
        cmp2.w  (a1),d0
        stop    #0x2700
cmp2_long_d0:
        cmp2.l  (a1),d0
        stop    #0x2700
chk2_word_d0:
        chk2.w  (a1),d0
after_chk2:
        stop    #0x2700
chk2_byte_d16:
        chk2.b  2(a1),d0
        stop    #0x2700

| Compare-and-swap: Dc is D0, Du is D1 (CAS2: Dc1 D0, Dc2 D2, Du1 D1, Du2 D3).
cas_long:
        cas.l   d0,d1,(a0)
        stop    #0x2700
cas_word_postinc:
        cas.w   d0,d1,(a0)+
        stop    #0x2700
cas_byte_a7:
        cas.b   d0,d1,-(a7)
        stop    #0x2700
cas2_long:
        cas2.l  d0:d2,d1:d3,(a0):(a1)
        stop    #0x2700
cas2_word:
        cas2.w  d0:d2,d1:d3,(a0):(a1)
        stop    #0x2700
cas2_word_data_registers:
        cas2.w  d0:d2,d1:d3,(d4):(d5)
        stop    #0x2700

| MOVES in both directions.
moves_word_to_a3:
        moves.w (a0),a3
        stop    #0x2700
moves_byte_to_d2:
        moves.b (a0)+,d2
        stop    #0x2700
moves_byte_push:
        moves.b d0,-(a7)
        stop    #0x2700
moves_long_self_postinc:
        moves.l a0,(a0)+
        stop    #0x2700
moves_long_d16:
        moves.l 8(a0),d4
        stop    #0x2700
