| A 128 KB ROM that changes the parameter RAM as a system would and has it kept: it adds one to
| parameter-RAM byte 13h, has the clock chip save the parameter RAM (the write-protect register),
| and ends on an ILLEGAL, which takes the program's fatal end. Each run therefore leaves byte
| 13h one higher in the parameter-RAM file than the run before found it.

        .set    VIA, 0xEFE1FE           | register n at VIA + 0x200 n
        .set    vORB, 0x0000            | port B
        .set    vDDRB, 0x0400
        .set    VIA_ORA, 0xEFFFFE       | register 15: port A without handshake
        | The clock's lines on port B: data (bit 0), data clock (bit 1), enable (bit 2, 0 on).
        .set    RTC_OFF, 0x84           | sound line (bit 7) and the chip disabled
        .set    RTC_ON, 0x80

        .arch   68000
        .cpu    68000
        .text
        .globl  _origin
_origin:
        .long   0x4D1F8172              | the checksum the loader knows
        .long   start                   | the reset address

start:
        move.w  #0x2700,sr
        move.b  #0x40,VIA_ORA           | overlay off (bit 4): RAM at 0 for the stack
        lea     0x8000,sp
        lea     VIA,a5
        move.b  #RTC_OFF,vORB(a5)
        move.b  #0xCD,d0                | read parameter-RAM byte 13h
        bsr     rtc_read
        move.b  d0,d1
        addq.b  #1,d1
        move.b  #0x4D,d0                | write it back, one higher
        bsr     rtc_write
        move.b  #0x35,d0                | the write-protect register: the file is saved
        moveq   #0x55,d1
        bsr     rtc_write
        illegal

        .include "rtc_serial.inc"
