| A 128 KB ROM for the tests that run the whole program in a window. It switches the ROM overlay
| off, draws a known picture into the main screen buffer, sets up an event queue, asks the
| keyboard for its model (which lets key events in) and lets the mouse words be written; then it
| waits in STOP for the vertical-blanking interrupt and, after each one, echoes the characters of
| the new key-down events into a log in RAM and into the screen's bottom rows.
|
| The picture: byte c (0 to 63) of row r (0 to 341) is (r + 3c) XOR (r >> 3), low 8 bits.
|
| RAM it keeps (each reset of the machine starts the log again; RAM itself survives):
|   0x4000 word  boots: how many times the ROM has started
|   0x4002 word  characters echoed so far (at most 0x100)
|   0x4004 long  the last event-queue element looked at, 0 for none
|   0x4008 long  the screen buffer's guest address
|   0x4010       the characters, one byte each
| At each start it sets parameter-RAM byte 11h to 4Bh and has the clock chip save the parameter
| RAM. It also shows the guest's mouse point (the long at 0x830) in the last four bytes of the last
| row, and so makes them part of the picture.

        .set    VIA_ORB, 0xEFE1FE       | register 0: port B
        .set    VIA_ORA, 0xEFFFFE       | register 15: port A without handshake
        .set    VIA_ACR, 0xEFF7FE       | register 11
        .set    VIA_SR, 0xEFF5FE        | register 10
        .set    VIA_IFR, 0xEFFBFE       | register 13
        .set    VIA_IER, 0xEFFDFE       | register 14
        .set    SCC_A_CONTROL, 0xA00003 | channel A's control register, as written
        .set    SYS_EVT_BUF, 0x146
        .set    EVENT_HEAD, 0x14C
        .set    EVENT_TAIL, 0x150
        .set    EVT_BUF_CNT, 0x154
        .set    TICKS, 0x16A
        .set    LEVEL1_VECTOR, 0x64
        .set    EVENT_BUFFER, 0x2000
        .set    EVENT_SLOTS, 199
        .set    BOOTS, 0x4000
        .set    ECHOED, 0x4002
        .set    LAST_ELEMENT, 0x4004
        .set    SCREEN, 0x4008
        .set    LOG, 0x4010
        .set    ECHO_ROW, 330           | the echo goes into rows 330 to 341
        .set    MAX_ECHO, 0x100
        .set    MOUSE, 0x830
        .set    MOUSE_SHOWN, 341*64+60      | where the screen shows it

        .text
        .globl  _origin
_origin:
        .long   0x4D1F8172              | the checksum the loader knows; also the first stack
        .long   start                   | the reset address

start:
        move.w  #0x2700,sr
        move.b  #0x40,VIA_ORA           | overlay off (bit 4), main screen page (bit 6)
        lea     0x8000,sp

| RAM size: the RAM repeats every RamSize bytes in the first 4 MB.
        clr.l   0
        move.l  #0x00100000,d7
        move.l  #0xA5A5A5A5,d0
size_loop:
        cmp.l   #0x00400000,d7
        beq.s   size_found
        movea.l d7,a0
        move.l  d0,(a0)
        cmp.l   0,d0
        beq.s   size_found
        add.l   d7,d7
        bra.s   size_loop
size_found:
        clr.l   0
        sub.l   #0x5900,d7              | the main screen buffer
        move.l  d7,SCREEN

| The picture.
        movea.l d7,a0
        moveq   #0,d1                   | row
row_loop:
        moveq   #0,d2                   | byte of the row
byte_loop:
        move.w  d1,d0
        add.w   d2,d0
        add.w   d2,d0
        add.w   d2,d0
        move.w  d1,d3
        lsr.w   #3,d3
        eor.w   d3,d0
        move.b  d0,(a0)+
        addq.w  #1,d2
        cmp.w   #64,d2
        bne.s   byte_loop
        addq.w  #1,d1
        cmp.w   #342,d1
        bne.s   row_loop

| The log and the event queue.
        addq.w  #1,BOOTS
        clr.w   ECHOED
        clr.l   LAST_ELEMENT
        move.l  #EVENT_BUFFER,SYS_EVT_BUF
        clr.l   EVENT_HEAD
        clr.l   EVENT_TAIL
        move.w  #EVENT_SLOTS,EVT_BUF_CNT
        clr.l   TICKS

| The mouse words are written once the SCC's master interrupt enable (WR9 bit 3) is on.
        move.b  #9,SCC_A_CONTROL
        move.b  #0x08,SCC_A_CONTROL

| The keyboard's model number: shift out (mode 7), then the command.
        move.b  #0x1C,VIA_ACR
        move.b  #0x16,VIA_SR

| Parameter RAM: a write of byte 11h (register 17), then a write of the write-protect register
| (13), which saves it.
        move.w  #0x4400+0x4B,d0
        bsr.s   clock_chip_write
        move.w  #0x3400+0x55,d0
        bsr.s   clock_chip_write
        move.b  #0x04,VIA_ORB           | chip disabled

| The vertical-blanking interrupt (CA1) wakes the STOP below.
        move.l  #vertical_blanking,LEVEL1_VECTOR
        move.b  #0x7F,VIA_IFR
        move.b  #0x82,VIA_IER

wait:
        stop    #0x2000
        bsr.s   echo_new_keys
        movea.l SCREEN,a1
        adda.w  #MOUSE_SHOWN,a1
        move.b  MOUSE,(a1)+
        move.b  MOUSE+1,(a1)+
        move.b  MOUSE+2,(a1)+
        move.b  MOUSE+3,(a1)
        bra.s   wait

vertical_blanking:
        move.b  #0x7F,VIA_IFR
        addq.l  #1,TICKS
        rte

| Sends the command byte (high byte of d0) and the data byte (low byte) to the clock chip, most
| significant bit first: every port B write with the chip enabled (bit 2 low) and the clock line
| (bit 1) high shifts the data line (bit 0) in.
clock_chip_write:
        moveq   #15,d1
1:      moveq   #0,d2
        btst    d1,d0
        beq.s   2f
        moveq   #1,d2
2:      or.b    #0x02,d2
        move.b  d2,VIA_ORB
        dbra    d1,1b
        rts

| Follows the queue's links from the last element looked at; the queue's words are left alone.
echo_new_keys:
        move.l  LAST_ELEMENT,d0
        beq.s   from_head
        movea.l d0,a0
        move.l  (a0),d0
        beq.s   echo_done
        bra.s   next_element
from_head:
        move.l  EVENT_HEAD,d0
        beq.s   echo_done
next_element:
        movea.l d0,a0
        move.l  a0,LAST_ELEMENT
        cmp.w   #3,6(a0)                | key down
        bne.s   echo_new_keys
        move.w  ECHOED,d2
        cmp.w   #MAX_ECHO,d2
        beq.s   echo_new_keys
        move.b  11(a0),d1               | the character
        lea     LOG,a1
        move.b  d1,0(a1,d2.w)
        movea.l SCREEN,a1
        adda.w  #ECHO_ROW*64,a1
        move.b  d1,0(a1,d2.w)
        addq.w  #1,ECHOED
        bra.s   echo_new_keys
echo_done:
        rts
