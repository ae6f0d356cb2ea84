        .include "bench.inc"

| DBRA over four passes: each pass stores the counter, and the loop ends when it goes from 0 to
| 0xFFFF.
dbra_loop:
        moveq   #3,d0
1:      move.l  d0,(a0)+
        dbra    d0,1b
        stop    #0x2700

| BSR in its three sizes, each to a subroutine that records the return address it sees.
bsr_three_sizes:
        bsr.s   record_return
after_bsr_b:
        bsr.w   record_return
after_bsr_w:
        bsr.l   record_return
after_bsr_l:
        stop    #0x2700
record_return:
        move.l  (sp),(a0)+
        rts

| Scc on each memory mode; the condition is EQ, so Z decides the byte.
scc_aind:
        seq     (a0)
        stop    #0x2700
scc_aipi:
        seq     (a0)+
        stop    #0x2700
scc_apdi:
        seq     -(a0)
        stop    #0x2700
scc_apdi_a7:
        seq     -(a7)
        stop    #0x2700
scc_d16:
        seq     0x10(a0)
        stop    #0x2700
scc_index:
        seq     -2(a0,d1.w)
        stop    #0x2700
scc_absw:
        seq     0x7f00.w
        stop    #0x2700
scc_absl:
        seq     0x00020040
        stop    #0x2700
