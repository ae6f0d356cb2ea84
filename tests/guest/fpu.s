        .include "bench.inc"

| The sum of d0 + 1 doubles at a0, stored as a double at a1.
fpu_sum_doubles:
        fmove.l #0,fp0
1:      fadd.d  (a0)+,fp0
        dbra    d0,1b
        fmove.d fp0,(a1)
        stop    #0x2700

| How many of the doubles at a0 are greater than fp1; a NaN ends the list.
fpu_count_greater:
        moveq   #0,d1
1:      fmove.d (a0)+,fp0
        fbun    2f
        fcmp.x  fp1,fp0
        fble    1b
        addq.l  #1,d1
        bra     1b
2:      stop    #0x2700

| Powers of three until one is above 1000, counted down in d0 by FDBGT.
fpu_powers_of_three:
        moveq   #10,d0
        fmove.l #1,fp0
1:      fmul.l  #3,fp0
        fcmp.l  #1000,fp0
        fdbgt   d0,1b
        stop    #0x2700

| The set and trap instructions after a test and a comparison of 5.
fpu_set_and_trap:
        fmove.l #5,fp0
        ftst.x  fp0
        fsgt    d1
        fslt    d2
        fcmp.l  #5,fp0
        fseq    (a0)+
        fsne    (a0)+
        ftrapne
        ftrapne.l #0x12345678
fpu_trap:
        ftrapeq.w #1
        stop    #0x2700

| The control registers through an immediate, a data register, an address register and memory.
fpu_control:
        fmove.l #0x00000030,fpcr
        fmove.l #0x0f000000,fpsr
        fmove.l a3,fpiar
        fmovem.l fpcr/fpsr/fpiar,-(a0)
        fmove.l fpcr,d1
        fmove.l fpsr,d2
        fmove.l fpiar,d3
        stop    #0x2700

| Register lists: FP2 and FP5 to -(a1), read back into FP6 and FP7; a dynamic list in d5.
fpu_lists:
        fmovem.x fp2/fp5,-(a1)
        fmovem.x (a1)+,fp6/fp7
        fmovem.x d5,-(a2)
        stop    #0x2700

| Immediates of each size, the constant ROM and a few operations.
fpu_immediates:
        fmove.b #-1,fp0
        fmove.w #-2,fp1
        fmove.s #0r1.5,fp2
        fmove.d #0r0.25,fp3
        fmovecr #0x00,fp4
        fintrz.x fp4,fp5
        fmove.l fp5,d0
        fmove.l #7,fp6
        fmod.l  #2,fp6
        fmove.l #7,fp7
        frem.l  #2,fp7
        fsincos.x fp3,fp1:fp2
        stop    #0x2700

| Denormals scaled by fractional powers of two: the least denormal by 10.5 and by 2.5, and
| 1e-310 by 10.5.
fpu_scale_denormals:
        fmove.d #0r4.9406564584124654e-324,fp0
        fscale.d #0r10.5,fp0
        fmove.d #0r4.9406564584124654e-324,fp1
        fscale.d #0r2.5,fp1
        fmove.d #0r1e-310,fp2
        fscale.d #0r10.5,fp2
        stop    #0x2700

| A packed-decimal operand in and out; the k-factor is ignored.
fpu_packed:
        fmove.p (a0),fp1
        fmove.p fp1,(a1){#3}
        stop    #0x2700

| An idle state frame saved and restored, and FNOP.
fpu_state_frame:
        fsave   -(sp)
        move.l  sp,a4
        frestore (sp)+
        fnop
        stop    #0x2700
