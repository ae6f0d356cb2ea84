| A 128 KB ROM of our own that the program starts as it starts a Macintosh Plus ROM. It checks the
| machine's devices as the ROM sees them: the overlay, the VIA's registers, timers 1 and 2 with
| their level-1 interrupts, the keyboard over the shift register, the clock and parameter RAM over
| port B, the vertical-blanking and one-second interrupts while the time base calibrates and, in
| STOP, after it. It ends on an ILLEGAL: at fixture_passed when every check held, otherwise at the
| fail_ label of the check that did not.

        .equ    VIA, 0xEFE1FE          | register n at VIA + 0x200 n
        .equ    vORB, 0x0000
        .equ    vORA, 0x0200
        .equ    vDDRB, 0x0400
        .equ    vDDRA, 0x0600
        .equ    vT1CL, 0x0800
        .equ    vT1CH, 0x0A00
        .equ    vT1LL, 0x0C00
        .equ    vT1LH, 0x0E00
        .equ    vT2CL, 0x1000
        .equ    vT2CH, 0x1200
        .equ    vSR, 0x1400
        .equ    vACR, 0x1600
        .equ    vIFR, 0x1A00
        .equ    vIER, 0x1C00

        .equ    RAM_TEST, 0x0100
        .equ    VARS, 0x1000           | the counters the interrupt handler keeps, in RAM
        .equ    t1_count, 0
        .equ    t2_count, 4
        .equ    sr_count, 8
        .equ    vbl_count, 12
        .equ    sec_count, 16
        .equ    spurious, 20
        .equ    bad_stacked_mask, 24
        .equ    bad_handler_mask, 28
        .equ    seconds_before, 32
        .equ    STACK, 0x80000

        | The Port B lines of the clock: data (bit 0), data clock (bit 1), enable (bit 2, 0 on).
        .equ    RTC_OFF, 0x84          | sound line (bit 7) and the chip disabled
        .equ    RTC_ON, 0x80

        .arch   68000                  | code that every build runs
        .cpu    68000
        .text
        .globl  _origin
_origin:
        .long   0x4D1F8172             | the checksum the ROM loader knows
        .long   start                  | the reset PC

start:
        lea     STACK,sp               | at reset the overlay shows the ROM at 0: the stack is not
        lea     VIA,a5                 | in RAM until it is switched off
        | With the overlay on, address 0 holds the ROM.
        cmp.l   #0x4D1F8172,0
        bne     fail_overlay_on
        | VIA reset values.
        cmp.b   #0x7F,vDDRA(a5)
        bne     fail_via_reset
        cmp.b   #0x87,vDDRB(a5)
        bne     fail_via_reset
        tst.b   vIFR(a5)
        bne     fail_via_reset
        tst.b   vIER(a5)
        bne     fail_via_reset
        | Port A bit 4 off: the overlay goes and RAM is at 0.
        move.b  #0x69,vORA(a5)
        move.l  #0x12345678,0
        cmp.l   #0x12345678,0
        bne     fail_overlay_off
        move.l  #0xCAFEF00D,RAM_TEST
        cmp.l   #0xCAFEF00D,RAM_TEST
        bne     fail_overlay_off

        | The vectors: every exception but the level-1 interrupt is a failure.
        lea     unexpected_exception,a0
        move.l  #8,a1
1:      move.l  a0,(a1)+
        cmp.l   #0x400,a1
        bne     1b
        move.l  #level1_handler,0x64
        lea     VARS,a6
        move.l  a6,a0
        moveq   #(seconds_before/4),d0
2:      clr.l   (a0)+
        dbf     d0,2b

        | IER and IFR: bit 7 sets, clear clears; a write never sets IFR's bit 7.
        move.b  #0x82,vIER(a5)
        cmp.b   #0x02,vIER(a5)
        bne     fail_ier
        move.b  #0x02,vIER(a5)
        tst.b   vIER(a5)
        bne     fail_ier
        move.b  #0x84,vIFR(a5)
        cmp.b   #0x04,vIFR(a5)
        bne     fail_ifr
        move.b  #0x7F,vIFR(a5)
        tst.b   vIFR(a5)
        bne     fail_ifr

        | The mouse button is up (port B bit 3 reads 1).
        btst    #3,vORB(a5)
        beq     fail_mouse_button

        | Timer 1 counts down once every fourth instruction.
        move.b  #0x00,vT1LL(a5)
        move.b  #0x10,vT1LH(a5)         | 0x1000 steps, no interrupt enabled
        move.w  #199,d0
3:      dbf     d0,3b                    | some 200 instructions: about 50 steps
        moveq   #0,d1
        move.b  vT1CL(a5),d1
        move.b  vT1CH(a5),d0
        lsl.w   #8,d0
        move.b  d1,d0
        cmp.w   #0x1000-40,d0
        bhi     fail_t1_counter
        cmp.w   #0x1000-60,d0
        blo     fail_t1_counter

        | Timer 1 one-shot with its interrupt: 100 steps, 400 instructions, some 133 turns of a
        | three-instruction loop; exactly one interrupt.
        move.b  #0x7F,vIFR(a5)
        move.b  #0xC0,vIER(a5)
        moveq   #0,d7
        move.w  #0x2000,sr
        move.b  #100,vT1LL(a5)
        move.b  #0,vT1LH(a5)
4:      addq.l  #1,d7
        tst.l   t1_count(a6)
        beq.s   4b
        cmp.l   #125,d7
        blo     fail_t1_early
        cmp.l   #140,d7
        bhi     fail_t1_late
        move.w  #999,d0
5:      dbf     d0,5b
        cmp.l   #1,t1_count(a6)
        bne     fail_t1_one_shot

        | Timer 1 free-running: five interrupts in a row, then stopped.
        move.b  #0x40,vACR(a5)
        move.b  #50,vT1LL(a5)
        move.b  #0,vT1LH(a5)
        move.l  #100000,d7
6:      subq.l  #1,d7
        beq     fail_t1_free_run
        cmp.l   #6,t1_count(a6)
        blo.s   6b
        move.w  #0x2700,sr
        move.b  #0x40,vIER(a5)
        move.b  #0x00,vACR(a5)
        move.b  #0x7F,vIFR(a5)          | a flag left set would interrupt at every step

        | Timer 2 one-shot: 200 steps, some 267 turns.
        move.b  #0xA0,vIER(a5)
        moveq   #0,d7
        move.w  #0x2000,sr
        move.b  #200,vT2CL(a5)
        move.b  #0,vT2CH(a5)
7:      addq.l  #1,d7
        tst.l   t2_count(a6)
        beq.s   7b
        cmp.l   #255,d7
        blo     fail_t2_early
        cmp.l   #280,d7
        bhi     fail_t2_late
        move.w  #0x2700,sr
        move.b  #0x20,vIER(a5)
        move.b  #0x7F,vIFR(a5)

        | The keyboard: the model-number command shifted out, its completion interrupt 127 steps
        | later, then the answer shifted in.
        move.b  #0x84,vIER(a5)
        move.w  #0x2000,sr
        move.b  #0x1C,vACR(a5)          | shift out
        move.b  #0x16,vSR(a5)
        move.l  #100000,d7
8:      subq.l  #1,d7
        beq     fail_keyboard_interrupt
        tst.l   sr_count(a6)
        beq.s   8b
        move.b  #0x0C,vACR(a5)          | shift in
        move.b  vSR(a5),d0
        cmp.b   #0x0B,d0
        bne     fail_keyboard_model
        move.l  #100000,d7
9:      subq.l  #1,d7
        beq     fail_keyboard_interrupt
        cmp.l   #2,sr_count(a6)
        blo.s   9b
        move.w  #0x2700,sr
        move.b  #0x04,vIER(a5)
        move.b  #0x00,vACR(a5)

        | The clock over port B: its seconds since 1904 (after 2006), the parameter RAM's default,
        | a byte written and read back, and the write-protect register, which saves the file.
        move.b  #RTC_OFF,vORB(a5)
        bsr     read_seconds
        cmp.l   #0xC0000000,d0
        blo     fail_clock_seconds
        move.b  #0xC1,d0                | read PRAM 0x10
        bsr     rtc_read
        cmp.b   #0xA8,d0
        bne     fail_pram_default
        move.b  #0x4D,d0                | write PRAM 0x13
        move.b  #0x5A,d1
        bsr     rtc_write
        move.b  #0xCD,d0                | read PRAM 0x13
        bsr     rtc_read
        cmp.b   #0x5A,d0
        bne     fail_pram_write
        move.b  #0x35,d0                | the write-protect register
        move.b  #0x55,d1
        bsr     rtc_write
        move.b  #0xCD,d0
        bsr     rtc_read
        cmp.b   #0x5A,d0
        bne     fail_pram_write

        | Vertical-blanking and one-second interrupts while the time base calibrates (27 host
        | ticks) and a few after it.
        move.b  #0x7F,vIFR(a5)
        move.b  #0x83,vIER(a5)
        move.w  #0x2000,sr
10:     cmp.l   #30,vbl_count(a6)
        blo.s   10b
        cmp.l   #3,sec_count(a6)
        blo     fail_one_second
        | One in nine ticks. Host ticks that came while the program was not scheduled are made
        | one after the other, and their vertical-blanking interrupts merge into one.
        move.l  vbl_count(a6),d0
        divu    #9,d0
        addq.w  #2,d0
        cmp.w   sec_count+2(a6),d0
        blo     fail_one_second

        | In STOP, once calibrated: guest time goes on, the ticks wake the processor, and the clock
        | counts the seconds.
        move.w  #0x2700,sr
        bsr     read_seconds
        move.l  d0,seconds_before(a6)
        move.l  vbl_count(a6),d6
        add.l   #18,d6
11:     stop    #0x2000
        cmp.l   vbl_count(a6),d6
        bhi.s   11b
        move.w  #0x2700,sr
        bsr     read_seconds
        sub.l   seconds_before(a6),d0
        cmp.l   #2,d0
        blo     fail_clock_ticks
        cmp.l   #3,d0
        bhi     fail_clock_ticks
        | A VIA timer wakes a STOP too.
        move.b  #0x03,vIER(a5)
        move.b  #0xA0,vIER(a5)
        move.l  t2_count(a6),d6
        move.b  #100,vT2CL(a5)
        move.b  #0,vT2CH(a5)
        stop    #0x2000
        move.w  #0x2700,sr
        addq.l  #1,d6
        cmp.l   t2_count(a6),d6
        bne     fail_stop_timer

        | The handler ran at mask 1 with the mask in force (0) stacked.
        tst.l   bad_stacked_mask(a6)
        bne     fail_interrupt_mask
        tst.l   bad_handler_mask(a6)
        bne     fail_interrupt_mask
fixture_passed:
        illegal

| The level-1 interrupt: counts and clears each enabled flag that is set. Writing a flag's bit to
| IFR (bit 7 clear) clears it and IFR's bit 7.
level1_handler:
        movem.l d0-d1,-(sp)
        move.w  8(sp),d0
        and.w   #0x0700,d0
        beq.s   1f
        addq.l  #1,bad_stacked_mask(a6)
1:      move.w  sr,d0
        and.w   #0x0700,d0
        cmp.w   #0x0100,d0
        beq.s   2f
        addq.l  #1,bad_handler_mask(a6)
2:      move.b  vIFR(a5),d1
        and.b   vIER(a5),d1
        and.b   #0x7F,d1
        bne.s   3f
        addq.l  #1,spurious(a6)         | IFR's bit 7 left from a flag served before, or a
        move.b  vIFR(a5),d0             | timer flag that is no longer enabled: both cleared
        and.b   #0x60,d0
        move.b  d0,vIFR(a5)
3:      btst    #6,d1
        beq.s   4f
        tst.b   vT1CL(a5)
        move.b  #0x40,vIFR(a5)
        addq.l  #1,t1_count(a6)
4:      btst    #5,d1
        beq.s   5f
        tst.b   vT2CL(a5)
        move.b  #0x20,vIFR(a5)
        addq.l  #1,t2_count(a6)
5:      btst    #2,d1
        beq.s   6f
        move.b  #0x04,vIFR(a5)
        addq.l  #1,sr_count(a6)
6:      btst    #1,d1
        beq.s   7f
        move.b  #0x02,vIFR(a5)
        addq.l  #1,vbl_count(a6)
7:      btst    #0,d1
        beq.s   8f
        move.b  #0x01,vIFR(a5)
        addq.l  #1,sec_count(a6)
8:      movem.l (sp)+,d0-d1
        rte

        .include "rtc_serial.inc"

| The first seconds copy, least significant byte first (registers 0 to 3), into d0.
read_seconds:
        moveq   #0,d4
        moveq   #3,d5
1:      move.b  d5,d0
        lsl.b   #2,d0
        or.b    #0x81,d0
        bsr     rtc_read
        lsl.l   #8,d4
        move.b  d0,d4
        dbf     d5,1b
        move.l  d4,d0
        rts

unexpected_exception:
        illegal

| One ILLEGAL per check, so that the address names the check.
fail_overlay_on:         illegal
fail_via_reset:          illegal
fail_overlay_off:        illegal
fail_ier:                illegal
fail_ifr:                illegal
fail_mouse_button:       illegal
fail_t1_counter:         illegal
fail_t1_early:           illegal
fail_t1_late:            illegal
fail_t1_one_shot:        illegal
fail_t1_free_run:        illegal
fail_t2_early:           illegal
fail_t2_late:            illegal
fail_keyboard_interrupt: illegal
fail_keyboard_model:     illegal
fail_clock_seconds:      illegal
fail_pram_default:       illegal
fail_pram_write:         illegal
fail_one_second:         illegal
fail_clock_ticks:        illegal
fail_stop_timer:         illegal
fail_interrupt_mask:     illegal
