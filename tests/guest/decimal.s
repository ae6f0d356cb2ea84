        .include "bench.inc"
| Register forms: D1 is the source, D0 the destination.
abcd_reg:
        abcd    d1,d0
        stop    #0x2700
sbcd_reg:
        sbcd    d1,d0
        stop    #0x2700
nbcd_reg:
        nbcd    d0
        stop    #0x2700

| Memory forms.
abcd_mem_a7:
        abcd    -(a7),-(a7)
        stop    #0x2700
sbcd_mem:
        sbcd    -(a0),-(a1)
        stop    #0x2700
sbcd_mem_same:
        sbcd    -(a0),-(a0)
        stop    #0x2700
nbcd_postinc:
        nbcd    (a0)+
        stop    #0x2700
nbcd_d16:
        nbcd    (2,a0)
        stop    #0x2700

| PACK and UNPK: D0 or -(A0) is the source, D1 or -(A1) the destination.
pack_reg:
        pack    d0,d1,#0xcfd0
        stop    #0x2700
unpk_reg:
        unpk    d0,d1,#0x3030
        stop    #0x2700
pack_mem:
        pack    -(a0),-(a1),#0
        stop    #0x2700
unpk_mem:
        unpk    -(a0),-(a1),#0
        stop    #0x2700
pack_mem_a7:
        pack    -(a7),-(a7),#0
        stop    #0x2700
unpk_mem_a7:
        unpk    -(a7),-(a7),#0x3030
        stop    #0x2700

| Every mode of NBCD in a row; the tests set A0 = 0x3000, D2 = 2 and the bytes at 0x3000.
nbcd_operands:
        nbcd    d0
        nbcd    (a0)
        nbcd    (a0)+
        nbcd    -(a0)
        nbcd    (1,a0)
        nbcd    (1,a0,d2.w)
        nbcd    0x3004.w
        nbcd    0x3005.l
        stop    #0x2700
