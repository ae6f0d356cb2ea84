| A 128 KB ROM that changes the parameter RAM as a system would and has it kept: it adds one to
| parameter-RAM byte 13h, has the clock chip save the parameter RAM (the write-protect register),
| and ends on an ILLEGAL, which takes the program's fatal end. Each run therefore leaves byte
| 13h one higher in the parameter-RAM file than the run before found it.

        .set    VIA_ORB, 0xEFE1FE       | register 0: port B
        .set    VIA_DDRB, 0xEFE5FE      | register 2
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
        lea     VIA_ORB,a5
        move.b  #RTC_OFF,(a5)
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

| A command byte (d0) shifted in, most significant bit first, one bit per rise of the clock.
rtc_send:
        moveq   #7,d2
1:      moveq   #0,d3
        btst    d2,d0
        beq.s   2f
        moveq   #1,d3
2:      or.b    #RTC_ON,d3
        move.b  d3,(a5)                 | clock low, data bit
        or.b    #0x02,d3
        move.b  d3,(a5)                 | clock high: the bit goes in
        dbf     d2,1b
        rts

| A read command (d0): the byte comes back in d0, read with port B bit 0 as an input.
rtc_read:
        move.b  #RTC_ON,(a5)
        bsr     rtc_send
        move.b  #0x86,VIA_DDRB
        moveq   #0,d1
        moveq   #7,d2
1:      move.b  #RTC_ON,(a5)
        move.b  #RTC_ON+0x02,(a5)
        move.b  (a5),d3
        lsr.b   #1,d3
        addx.b  d1,d1
        dbf     d2,1b
        move.b  #0x87,VIA_DDRB
        move.b  #RTC_OFF,(a5)
        move.b  d1,d0
        rts

| A write command (d0) and its data byte (d1).
rtc_write:
        move.b  #RTC_ON,(a5)
        bsr     rtc_send
        move.b  d1,d0
        bsr     rtc_send
        move.b  #RTC_OFF,(a5)
        rts
