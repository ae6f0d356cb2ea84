| Instructions with full-format index words, listed by the disassembler tests.
        .include "bench.inc"
pre_indexed:
        move.l  ([8,a0,d1.l*4],12),d2
post_indexed:
        move.l  ([8,a0],d1.l*4,12),d2
suppressed_base_long:
        move.l  ([0x12345678.l,za0,zd1.l*4]),d2
pc_memory:
        move.l  ([-16,pc],a2.w*2,-4),d2
no_indirect:
        lea     (0x100,a0,d1.l*4),a1
after_last:
        stop    #0x2700
