        .include "bench.inc"

| A subroutine with a frame: JSR pushes the return address, LINK builds the frame, UNLK and RTS
| take both away.
jsr_link_unlk:
        jsr     sub_with_frame
after_jsr:
        stop    #0x2700
sub_with_frame:
        link.w  a6,#-8
        move.l  a6,d5
        move.l  sp,d6
        unlk    a6
        rts

| RTD releases the two long arguments behind the return address.
rtd_call:
        move.l  #0x11111111,-(sp)
        move.l  #0x22222222,-(sp)
        bsr.s   1f
after_rtd:
        stop    #0x2700
1:      rtd     #8

| RESET resets the devices; the next instruction comes from what the guest then sees at the PC.
reset_devices:
        reset
        moveq   #1,d0
        stop    #0x2700

| MOVEC to and from a control register that does not exist (code 3).
movec_undefined_write:
        .word   0x4e7b, 0x0003
after_movec_write:
        moveq   #2,d0
        stop    #0x2700
movec_undefined_read:
        .word   0x4e7a, 0x0003
        stop    #0x2700
return_from_exception:
        rte
