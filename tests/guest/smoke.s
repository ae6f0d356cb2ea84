        .include "bench.inc"
| A first program for the bench: counts D0 down to 0 and adds to D1.
count_down:
        moveq   #5,d0
        moveq   #0,d1
1:      add.l   d0,d1
        subq.l  #1,d0
        bne.s   1b
        stop    #0x2700
