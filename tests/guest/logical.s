        .include "bench.inc"
| AND, OR, EOR and NOT on D0 and on the memory at A0. The immediates of the <op>i_ snippets are
| written by the test before each run (the word or long after the opcode).

        .macro logical_common op, sz
\op\()_\sz\()_reg:
        \op\().\sz d1,d0
        stop    #0x2700
\op\()_\sz\()_to_mem:
        \op\().\sz d1,(a0)
        stop    #0x2700
\op\()i_\sz\()_reg:
        \op\()i.\sz #0,d0
        stop    #0x2700
\op\()i_\sz\()_mem:
        \op\()i.\sz #0,(a0)
        stop    #0x2700
        .endm

        .macro logical_from_memory op, sz
\op\()_\sz\()_from_mem:
        \op\().\sz (a0),d0
        stop    #0x2700
        .endm

        .macro not_size sz
not_\sz\()_reg:
        not.\sz d0
        stop    #0x2700
not_\sz\()_mem:
        not.\sz (a0)
        stop    #0x2700
        .endm

        .irp sz,b,w,l
        logical_common or,\sz
        logical_common and,\sz
        logical_common eor,\sz
        logical_from_memory or,\sz
        logical_from_memory and,\sz
        not_size \sz
        .endr

| AND.W from every source mode into D0 (A0 = 0x30010, D2 = 2).
and_src_ind:
        and.w   (a0),d0
        stop    #0x2700
and_src_postinc:
        and.w   (a0)+,d0
        stop    #0x2700
and_src_predec:
        and.w   -(a0),d0
        stop    #0x2700
and_src_disp:
        and.w   4(a0),d0
        stop    #0x2700
and_src_index:
        and.w   6(a0,d2.w),d0
        stop    #0x2700
and_src_absw:
        and.w   0x3000.w,d0
        stop    #0x2700
and_src_absl:
        and.w   0x30020.l,d0
        stop    #0x2700
and_src_pc:
        and.w   and_pc_word(pc),d0
        stop    #0x2700
and_src_pc_index:
        and.w   and_pc_word-2(pc,d2.w),d0
        stop    #0x2700
and_src_imm:
        and.w   #0x0FF0,d0
        stop    #0x2700
and_pc_word:
        .word   0x3C3C

| OR.W D1 into every memory-alterable destination mode.
or_dst_ind:
        or.w    d1,(a0)
        stop    #0x2700
or_dst_postinc:
        or.w    d1,(a0)+
        stop    #0x2700
or_dst_predec:
        or.w    d1,-(a0)
        stop    #0x2700
or_dst_disp:
        or.w    d1,4(a0)
        stop    #0x2700
or_dst_index:
        or.w    d1,6(a0,d2.w)
        stop    #0x2700
or_dst_absw:
        or.w    d1,0x3000.w
        stop    #0x2700
or_dst_absl:
        or.w    d1,0x30020.l
        stop    #0x2700

| Single cases.
eori_l_absl:
        eori.l  #0x0F0F0F0F,0x30020.l
        stop    #0x2700
ori_b_d0:
        ori.b   #0x80,d0
        stop    #0x2700
andi_w_d1:
        andi.w  #0,d1
        stop    #0x2700
eor_l_self:
        eor.l   d2,d2
        stop    #0x2700
eor_w_d1_d2:
        eor.w   d1,d2
        stop    #0x2700
not_b_sp_postinc:
        not.b   (a7)+
        stop    #0x2700
not_b_a6_postinc:
        not.b   (a6)+
        stop    #0x2700
or_w_postinc_d3:
        or.w    (a0)+,d3
        stop    #0x2700
and_l_d0_a1:
        and.l   d0,(a1)
        stop    #0x2700
