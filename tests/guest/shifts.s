        .include "bench.inc"
| Shifts and rotates of D0: by the count in D1 (<op>_<size>_reg) and by the quick counts 1, 7
| and 8 (<op>_<size>_q<count>); the word memory forms through (A0)+ (<op>_mem) and through
| each of the other memory modes once.

        .macro shift_quick op, sz, q
\op\()_\sz\()_q\q:
        \op\().\sz #\q,d0
        stop    #0x2700
        .endm

        .macro shift_size op, sz
\op\()_\sz\()_reg:
        \op\().\sz d1,d0
        stop    #0x2700
        shift_quick \op,\sz,1
        shift_quick \op,\sz,7
        shift_quick \op,\sz,8
        .endm

        .macro shift_all op
        shift_size \op,b
        shift_size \op,w
        shift_size \op,l
\op\()_mem:
        \op\().w (a0)+
        stop    #0x2700
        .endm

        .irp op,asl,asr,lsl,lsr,rol,ror,roxl,roxr
        shift_all \op
        .endr

asl_l_self:
        asl.l   d1,d1
        stop    #0x2700

rol_w_ind:
        rol.w   (a0)
        stop    #0x2700
asl_w_predec:
        asl.w   -(a0)
        stop    #0x2700
ror_w_disp:
        ror.w   6(a0)
        stop    #0x2700
lsr_w_index:
        lsr.w   -2(a0,d2.w)
        stop    #0x2700
asr_w_absw:
        asr.w   0x3000.w
        stop    #0x2700
roxl_w_absl:
        roxl.w  0x30020.l
        stop    #0x2700
