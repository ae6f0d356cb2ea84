        .include "bench.inc"
| Register forms driven by the tests with many inputs: D1 is the source, D0 the destination.
add_b:  add.b   d1,d0
        stop    #0x2700
add_w:  add.w   d1,d0
        stop    #0x2700
add_l:  add.l   d1,d0
        stop    #0x2700
sub_b:  sub.b   d1,d0
        stop    #0x2700
sub_w:  sub.w   d1,d0
        stop    #0x2700
sub_l:  sub.l   d1,d0
        stop    #0x2700
cmp_b:  cmp.b   d1,d0
        stop    #0x2700
cmp_w:  cmp.w   d1,d0
        stop    #0x2700
cmp_l:  cmp.l   d1,d0
        stop    #0x2700
addx_b: addx.b  d1,d0
        stop    #0x2700
addx_w: addx.w  d1,d0
        stop    #0x2700
addx_l: addx.l  d1,d0
        stop    #0x2700
subx_b: subx.b  d1,d0
        stop    #0x2700
subx_w: subx.w  d1,d0
        stop    #0x2700
subx_l: subx.l  d1,d0
        stop    #0x2700
neg_b:  neg.b   d0
        stop    #0x2700
neg_w:  neg.w   d0
        stop    #0x2700
neg_l:  neg.l   d0
        stop    #0x2700
negx_b: negx.b  d0
        stop    #0x2700
negx_w: negx.w  d0
        stop    #0x2700
negx_l: negx.l  d0
        stop    #0x2700

| Address-register forms: D1 or A1 is the source, A0 the destination.
adda_w: adda.w  d1,a0
        stop    #0x2700
adda_l: adda.l  d1,a0
        stop    #0x2700
adda_w_an:
        adda.w  a1,a0
        stop    #0x2700
suba_w: suba.w  d1,a0
        stop    #0x2700
suba_l: suba.l  d1,a0
        stop    #0x2700
cmpa_w: cmpa.w  d1,a0
        stop    #0x2700
cmpa_l: cmpa.l  d1,a0
        stop    #0x2700
cmpa_w_ffff:
        cmpa.w  #0xffff,a0
        stop    #0x2700
cmpa_w_8000:
        cmpa.w  #0x8000,a0
        stop    #0x2700
adda_w_8000:
        adda.w  #0x8000,a0
        stop    #0x2700
addq_w_8_an:
        addq.w  #8,a0
        stop    #0x2700
addq_l_1_an:
        addq.l  #1,a0
        stop    #0x2700
subq_w_1_an:
        subq.w  #1,a0
        stop    #0x2700
subq_l_1_an:
        subq.l  #1,a0
        stop    #0x2700

| Address registers as the source of ADD, SUB and CMP.
add_w_an:
        add.w   a1,d0
        stop    #0x2700
sub_l_an:
        sub.l   a1,d0
        stop    #0x2700
cmp_w_an:
        cmp.w   a1,d0
        stop    #0x2700

| Immediate and quick forms.
addi_b_1:
        addi.b  #1,d0
        stop    #0x2700
add_w_imm_8000:
        .word   0xd07c, 0x8000          | add.w #0x8000,d0 in its ea,Dn form
        stop    #0x2700
subi_w_1:
        subi.w  #1,d0
        stop    #0x2700
subi_b_1:
        subi.b  #1,d0
        stop    #0x2700
cmpi_b_80:
        cmpi.b  #0x80,d0
        stop    #0x2700
cmpi_l_d16:
        cmpi.l  #0x12345678,(0x10,a0)
        stop    #0x2700
addi_w_d16:
        addi.w  #0x1111,(0x10,a0)
        stop    #0x2700
subi_l_abs:
        subi.l  #0x10000,0x20040.l
        stop    #0x2700
addq_b_8:
        addq.b  #8,d0
        stop    #0x2700
addq_w_5:
        addq.w  #5,d0
        stop    #0x2700
addq_l_8:
        addq.l  #8,d0
        stop    #0x2700
subq_b_1:
        subq.b  #1,d0
        stop    #0x2700
subq_w_8:
        subq.w  #8,d0
        stop    #0x2700
subq_l_3:
        subq.l  #3,d0
        stop    #0x2700
addq_w_1_postinc:
        addq.w  #1,(a0)+
        stop    #0x2700

| CMPI with PC-relative operands: the base is the displacement's own word, behind the immediate,
| so a displacement of -2 reaches the immediate itself.
cmpi_w_pc16_self:
        .word   0x0c7a, 0x1234, 0xfffe  | cmpi.w #0x1234,(-2,pc)
        stop    #0x2700
cmpi_w_pc16_behind:
        .word   0x0c7a, 0x1234, 0x0006  | cmpi.w #0x1234,(6,pc): the word after the STOP
        stop    #0x2700
        .word   0x1233
cmpi_b_pc8r:
        .word   0x0c3b, 0x0056, 0x0000  | cmpi.b #0x56,(0,pc,d0.w)
        stop    #0x2700

| Memory forms with the same or different registers on both sides.
addx_w_mem_same:
        addx.w  -(a0),-(a0)
        stop    #0x2700
addx_b_mem_a7:
        addx.b  -(a7),-(a7)
        stop    #0x2700
subx_w_mem:
        subx.w  -(a0),-(a1)
        stop    #0x2700
subx_l_mem_same:
        subx.l  -(a0),-(a0)
        stop    #0x2700
cmpm_b_same:
        cmpm.b  (a0)+,(a0)+
        stop    #0x2700
cmpm_w:
        cmpm.w  (a0)+,(a1)+
        stop    #0x2700
cmpm_b_a7:
        cmpm.b  (a7)+,(a7)+
        stop    #0x2700
cmpm_l_same:
        cmpm.l  (a0)+,(a0)+
        stop    #0x2700
add_w_to_postinc:
        add.w   d0,(a0)+
        stop    #0x2700
add_b_to_predec_a7:
        add.b   d0,-(a7)
        stop    #0x2700
sub_l_from_mem:
        sub.l   (a0)+,d0
        stop    #0x2700
neg_w_mem:
        neg.w   (a0)
        stop    #0x2700
negx_l_predec:
        negx.l  -(a0)
        stop    #0x2700

| Every addressing mode of one form in a row, so that each mode's handler runs and consumes
| exactly its own extension words. The tests set A0 = 0x3000, D2 = 2 and the data at 0x3000.
add_w_sources:
        add.w   d1,d0
        add.w   a1,d0
        add.w   (a0),d0
        add.w   (a0)+,d0
        add.w   -(a0),d0
        add.w   (2,a0),d0
        add.w   (4,a0,d2.w),d0
        add.w   0x3008.w,d0
        add.w   0x300a.l,d0
        add.w   (pc_ones,pc),d0
        add.w   (pc_ones,pc,d2.w),d0
        .word   0xd07c, 0x0001          | add.w #1,d0 in its ea,Dn form
        stop    #0x2700
pc_ones:
        .word   1, 1
sub_l_destinations:
        sub.l   d1,(a0)
        sub.l   d1,(a0)+
        sub.l   d1,-(a0)
        sub.l   d1,(4,a0)
        sub.l   d1,(6,a0,d2.w)
        sub.l   d1,0x300c.w
        sub.l   d1,0x3010.l
        stop    #0x2700
addi_b_destinations:
        addi.b  #1,d0
        addi.b  #1,(a0)
        addi.b  #1,(a0)+
        addi.b  #1,-(a0)
        addi.b  #1,(1,a0)
        addi.b  #1,(1,a0,d2.w)
        addi.b  #1,0x3004.w
        addi.b  #1,0x3005.l
        stop    #0x2700
addq_l_destinations:
        addq.l  #3,d0
        addq.l  #3,(a0)
        addq.l  #3,(a0)+
        addq.l  #3,-(a0)
        addq.l  #3,(4,a0)
        addq.l  #3,(6,a0,d2.w)
        addq.l  #3,0x300c.w
        addq.l  #3,0x3010.l
        stop    #0x2700
| D7 becomes 1 only when every comparison finds the word 1. The PC-relative data stays within
| reach of a brief index word, the only format of the 68010-class build.
pc_ones_near:
        .word   1, 1
cmpi_w_operands:
        cmpi.w  #1,d1
        bne.s   1f
        cmpi.w  #1,(a0)
        bne.s   1f
        cmpi.w  #1,(a0)+
        bne.s   1f
        cmpi.w  #1,-(a0)
        bne.s   1f
        cmpi.w  #1,(2,a0)
        bne.s   1f
        cmpi.w  #1,(2,a0,d2.w)
        bne.s   1f
        cmpi.w  #1,0x3008.w
        bne.s   1f
        cmpi.w  #1,0x300a.l
        bne.s   1f
        cmpi.w  #1,(pc_ones_near,pc)
        bne.s   1f
        cmpi.w  #1,(pc_ones_near,pc,d2.w)
        bne.s   1f
        moveq   #1,d7
1:      stop    #0x2700
neg_b_operands:
        neg.b   d0
        neg.b   (a0)
        neg.b   (a0)+
        neg.b   -(a0)
        neg.b   (1,a0)
        neg.b   (1,a0,d2.w)
        neg.b   0x3004.w
        neg.b   0x3005.l
        stop    #0x2700
