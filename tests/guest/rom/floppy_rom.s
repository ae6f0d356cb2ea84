| A 128 KB ROM of our own that proves the floppy drives through the real program. It serves the
| few guest traps the replacement driver calls (GetNamedResource, NewPtr, AddDrive, PostEvent)
| from its own A-line dispatcher, holds a ".Sony" DRVR resource and two decoys, and plays the
| Device Manager: it looks the driver up, opens it and sends it reads, writes, control and
| status requests, checking every answer.
|
| It reports by ending on an ILLEGAL instruction: at all_passed (or one of the probe_* labels)
| when everything held, anywhere else when a check failed; the nearest label before the address
| names the check. Any exception other than the A-line trap ends at unexpected_exception.
|
| The word at scenario (ROM offset 8) chooses what runs; a test sets it in its copy of the ROM:
|   0  the whole test of the driver;
|   1  Open, whose NewPtr never returns;
|   2  Open, then end at the probe_* label that says what drive 1 holds;
|   3  Open, then wait until a ninth tick posts the disk-inserted event of drive 1 once more;
|   4  Open, then run on for ever with the images inserted (the test ends the program).
| The images it expects: drive 1 and drive 3 hold sectors stamped with their numbers (the long
| at index i of sector s is s * 256 + i), drive 3 is read-only, drive 2 is an HFS volume named
| "KelbVol", drive 4 names a file that does not exist. Guest RAM is 1 MB.

        .equ    VIA_ORA, 0xEFFFFE       | VIA port A, register 15; bit 4 is the ROM overlay
        .equ    VIA_IFR, 0xEFFBFE       | register 13
        .equ    VIA_IER, 0xEFFDFE       | register 14
        .equ    RAM_END, 0x100000
        .equ    STACK_TOP, 0x8000

| Low memory of the guest system.
        .equ    SONY_VARS, 0x134
        .equ    JIODONE, 0x8FC

| The dispatcher's state and the logs it keeps.
        .equ    HEAP_NEXT, 0x1000
        .equ    NEWPTR_MODE, 0x1004     | word: 0 serve, 1 fail, 2 never return, 3 stop
        .equ    COUNT_GNR, 0x1008
        .equ    COUNT_NEWPTR, 0x100C
        .equ    COUNT_ADDDRIVE, 0x1010
        .equ    COUNT_POST, 0x1014
        .equ    COUNT_IODONE, 0x1018
        .equ    EVENTS, 0x1020          | 4 longs: disk-inserted events of drives 1 to 4
        .equ    EVENTS_OTHER, 0x1030
        .equ    DRIVE_LOG, 0x1040       | 4 x (A0, D0) of AddDrive
        .equ    VARS_AFTER_OPEN, 0x1060
        .equ    TICKS, 0x1064
        .equ    HEAP_START, 0x30000
        .equ    HEAP_END, 0x40000

| The requests.
        .equ    PB, 0x2000              | parameter block
        .equ    DCE, 0x2100             | the driver's control entry
        .equ    BUF, 0x10000
        .equ    WBUF, 0x20000
        .equ    SECTOR, 512
        .equ    DISK_BYTES, 819200

        .equ    T_OPEN, 0xA000
        .equ    T_READ, 0xA002
        .equ    T_WRITE, 0xA003
        .equ    T_CONTROL, 0xA004
        .equ    T_STATUS, 0xA005
        .equ    T_IMMEDIATE, 0x0200

        .equ    F_OPEN, 8               | the routine offsets in the driver header
        .equ    F_PRIME, 10
        .equ    F_CONTROL, 12
        .equ    F_STATUS, 14
        .equ    F_CLOSE, 16

| Drive block offsets within the driver variables.
        .equ    DRIVE1, 0x4A
        .equ    DRIVE2, 0x4A+66
        .equ    DRIVE3, 0x4A+132
        .equ    DRIVE4, 0x4A+198

| Branches to an ILLEGAL, which ends the run, when the condition does not hold.
        .macro  expect cond
        b\cond  .Lok\@
        illegal
.Lok\@:
        .endm

        .macro  expect_l value, where
        cmpi.l  #\value,\where
        expect  eq
        .endm

        .macro  expect_w value, where
        cmpi.w  #\value,\where
        expect  eq
        .endm

        .macro  expect_b value, where
        cmpi.b  #\value,\where
        expect  eq
        .endm

| The result of the last request: D0 and ioResult.
        .macro  expect_result value
        cmpi.w  #\value,d0
        expect  eq
        cmpi.w  #\value,(PB+0x10).w
        expect  eq
        .endm

| Port A bit 4 cleared: the overlay goes and RAM answers at 0. No stack before this.
        .macro  overlay_off
        move.b  #0x67,VIA_ORA
        .endm

        .text
        .globl  _origin
_origin:
rom_start:
        .long   0x4D1F8172              | the checksum by which the loader knows the ROM
        .long   reset_entry
scenario:
        .long   0

| ---- Start --------------------------------------------------------------------------------

reset_entry:
        move.w  #0x2700,sr
        overlay_off
overlay_switched:
        nop
        move.l  #0x52414D21,(0x100).w
        cmpi.l  #0x52414D21,(0x100).w
        bne     overlay_still_on
        lea     STACK_TOP,sp
        moveq   #0,d0
        movec   d0,vbr
        bsr     install_vectors
        bsr     clear_logs
        move.w  #0x2000,sr
        move.l  scenario(pc),d0
        beq     whole_test
        subq.l  #1,d0
        beq     scenario_hang
        subq.l  #1,d0
        beq     scenario_probe
        subq.l  #1,d0
        beq     scenario_ticks
        subq.l  #1,d0
        beq     scenario_hold
unknown_scenario:
        illegal
overlay_still_on:
        illegal

install_vectors:
        lea     (8).w,a0
        move.w  #253,d0
        lea     unexpected_exception(pc),a1
1:      move.l  a1,(a0)+
        dbra    d0,1b
        lea     dispatcher(pc),a1
        move.l  a1,(10*4).w
        lea     spurious_interrupt(pc),a1
        lea     (24*4).w,a0
        moveq   #7,d0
2:      move.l  a1,(a0)+
        dbra    d0,2b
        lea     io_done(pc),a1
        move.l  a1,(JIODONE).w
        rts

clear_logs:
        lea     (0x1000).w,a0
        move.w  #0x40-1,d0
1:      clr.l   (a0)+
        dbra    d0,1b
        move.l  #HEAP_START,(HEAP_NEXT).w
        rts

unexpected_exception:
        illegal
spurious_interrupt:
        rte

| ---- The A-line dispatcher --------------------------------------------------------------
| Keeps every register but the trap's results (D0 and A0).

        .equ    SAVED, 24               | bytes of registers saved below the exception frame
dispatcher:
        movem.l d1-d3/a1-a3,-(sp)
        movea.l SAVED+2(sp),a1          | the stacked PC: the trap word
        move.w  (a1),d1
        addq.l  #2,SAVED+2(sp)          | the return lands behind it
        cmpi.w  #0xA9A1,d1
        beq.s   get_named_resource
        cmpi.w  #0xA71E,d1
        beq     new_ptr
        cmpi.w  #0xA04E,d1
        beq     add_drive
        cmpi.w  #0xA02F,d1
        beq     post_event
unknown_trap:
        illegal
dispatch_return:
        movem.l (sp)+,d1-d3/a1-a3
        rte

| GetNamedResource (Pascal): the name pointer on top, the type above it, the handle's room above
| that; the trap takes the two arguments away.
get_named_resource:
        addq.l  #1,(COUNT_GNR).w
        movea.l SAVED+8(sp),a1          | name
        move.l  SAVED+12(sp),d1         | type
        lea     resources(pc),a2
        moveq   #0,d3
1:      tst.l   (a2)
        beq.s   3f
        cmp.l   (a2),d1
        bne.s   2f
        movea.l 4(a2),a3
        bsr     same_pstring
        bne.s   2f
        move.l  8(a2),d3
        bra.s   3f
2:      lea     12(a2),a2
        bra.s   1b
3:      move.l  d3,SAVED+16(sp)
        lea     SAVED+8(sp),a1          | move the saved registers and the frame up over the arguments
        lea     SAVED+16(sp),a2
        moveq   #(SAVED+8)/4-1,d2
4:      move.l  -(a1),-(a2)
        dbra    d2,4b
        addq.l  #8,sp
        bra     dispatch_return

| Z set when the Pascal strings at A1 and A3 are the same.
same_pstring:
        movem.l d2/a1/a3,-(sp)
        moveq   #0,d2
        move.b  (a1),d2
1:      cmpm.b  (a1)+,(a3)+
        bne.s   2f
        dbra    d2,1b
2:      movem.l (sp)+,d2/a1/a3
        rts

| NewPtr: D0 bytes, cleared, from a simple heap; A0 the block, D0 the result.
new_ptr:
        addq.l  #1,(COUNT_NEWPTR).w
        move.w  (NEWPTR_MODE).w,d1
        beq.s   2f
        subq.w  #1,d1
        beq.s   1f
        subq.w  #1,d1
        beq.s   never_returns
stops_the_processor:
        stop    #0x2000
        bra.s   stops_the_processor
never_returns:
        bra.s   never_returns
1:      suba.l  a0,a0
        moveq   #-108,d0                | memFullErr
        bra     dispatch_return
2:      addq.l  #3,d0
        andi.l  #-4,d0
        movea.l (HEAP_NEXT).w,a0
        move.l  a0,d1
        add.l   d0,d1
        cmpi.l  #HEAP_END,d1
        bhi.s   1b
        move.l  d1,(HEAP_NEXT).w
        movea.l a0,a1
        lsr.l   #2,d0
        bra.s   4f
3:      clr.l   (a1)+
4:      dbra    d0,3b
        moveq   #0,d0
        bra     dispatch_return

| AddDrive: the first four calls are logged.
add_drive:
        move.l  (COUNT_ADDDRIVE).w,d1
        cmpi.l  #4,d1
        bcc.s   1f
        lsl.l   #3,d1
        lea     (DRIVE_LOG).w,a1
        move.l  a0,0(a1,d1.l)
        move.l  d0,4(a1,d1.l)
1:      addq.l  #1,(COUNT_ADDDRIVE).w
        moveq   #0,d0
        bra     dispatch_return

| PostEvent: counted by drive for disk-inserted events, with interrupts masked as the system
| does while it changes its queue.
post_event:
        move.w  sr,-(sp)
        ori.w   #0x0700,sr
        addq.l  #1,(COUNT_POST).w
        cmpa.l  #7,a0
        bne.s   1f
        move.l  d0,d1
        subq.l  #1,d1
        cmpi.l  #4,d1
        bcc.s   1f
        lsl.l   #2,d1
        lea     (EVENTS).w,a1
        addq.l  #1,0(a1,d1.l)
        bra.s   2f
1:      addq.l  #1,(EVENTS_OTHER).w
2:      move.w  (sp)+,sr
        moveq   #0,d0
        bra     dispatch_return

| The I/O completion: back to whoever called the driver routine.
io_done:
        addq.l  #1,(COUNT_IODONE).w
        rts

| ---- Resources ------------------------------------------------------------------------------

        .balign 4
resources:
        .long   0x44525652, name_sonx, handle_decoy_name     | DRVR ".Sonx"
        .long   0x434F4445, name_sony, handle_decoy_type     | CODE ".Sony"
        .long   0x44525652, name_sony, handle_sony           | DRVR ".Sony"
        .long   0
handle_sony:
        .long   sony_driver
handle_decoy_name:
        .long   decoy_name_driver
handle_decoy_type:
        .long   decoy_type_driver
name_sony:
        .byte   5
        .ascii  ".Sony"
name_sonx:
        .byte   5
        .ascii  ".Sonx"
name_unknown:
        .byte   5
        .ascii  ".None"
volume_name:
        .byte   7
        .ascii  "KelbVol"

| A driver resource: the header, the name, then the ROM driver's own code. The patch replaces
| the code from +0x18 with its stubs and borrows the word at +0x2C while it runs a trap; the
| routines the header names first are never to be called.
        .macro  driver name, label
        .balign 4
\label:
        .word   0x4F00, 0, 0, 0
        .word   \label\()_open-\label, \label\()_prime-\label, \label\()_control-\label
        .word   \label\()_status-\label, \label\()_close-\label
        .byte   5
        .ascii  "\name"
        .fill   12, 2, 0x4E71
\label\()_open:
        illegal
\label\()_prime:
        illegal
\label\()_control:
        illegal
\label\()_status:
        illegal
\label\()_close:
        illegal
        .word   0x4E71, 0x4E71, 0x4E71
        .endm

        driver  ".Sony", sony_driver
        driver  ".Sonx", decoy_name_driver
        driver  ".Sony", decoy_type_driver

| ---- The Device Manager's part ---------------------------------------------------------------

| D1 type, A1 name: D0 the handle.
lookup:
        clr.l   -(sp)
        move.l  d1,-(sp)
        move.l  a1,-(sp)
        .word   0xA9A1
        move.l  (sp)+,d0
        rts

lookup_sony:
        move.l  #0x44525652,d1
        lea     name_sony(pc),a1
        bra.s   lookup

| Calls the driver routine whose header offset is at D0 (F_OPEN ...) with A0 = PB, A1 = DCE.
| Every other data register is kept.
call_driver:
        movea.l #sony_driver,a2
        adda.w  0(a2,d0.w),a2
        lea     (PB).w,a0
        lea     (DCE).w,a1
        jsr     (a2)
        rts

| Open: D0 the result.
open_driver:
        move.w  #T_OPEN,(PB+6).w
        move.w  #1,(PB+0x10).w
        moveq   #F_OPEN,d0
        bra     call_driver

| Prime: D1 trap word, D2 drive, D3 buffer, D4 count, D5 mode, D6 offset; D0 the result.
prime:
        lea     (PB).w,a0
        move.w  d1,6(a0)
        move.w  #1,0x10(a0)
        move.w  d2,0x16(a0)
        move.l  d3,0x20(a0)
        move.l  d4,0x24(a0)
        move.l  #0xDEADBEEF,0x28(a0)
        move.w  d5,0x2C(a0)
        move.l  d6,0x2E(a0)
        moveq   #F_PRIME,d0
        bra     call_driver

| A read of drive 1 into BUF: D4 count, D5 mode, D6 offset.
read1:
        move.w  #T_READ,d1
        moveq   #1,d2
        move.l  #BUF,d3
        bra.s   prime

| Control or status: D0 header offset, D2 drive, D3 code; D0 the result.
control_status:
        lea     (PB).w,a0
        move.w  #T_CONTROL,6(a0)
        cmpi.w  #F_STATUS,d0
        bne.s   1f
        move.w  #T_STATUS,6(a0)
1:      move.w  #1,0x10(a0)
        move.w  d2,0x16(a0)
        move.w  d3,0x1A(a0)
        clr.l   0x1C(a0)
        bra     call_driver

send_control:
        moveq   #F_CONTROL,d0
        bra     control_status

send_status:
        moveq   #F_STATUS,d0
        bra     control_status

| Z set when the sector at A0 holds the stamp of sector D0.
check_sector:
        movem.l d1-d2/a0,-(sp)
        move.l  d0,d1
        lsl.l   #8,d1
        moveq   #127,d2
1:      cmp.l   (a0)+,d1
        bne.s   2f
        addq.l  #1,d1
        dbra    d2,1b
        moveq   #0,d2
2:      movem.l (sp)+,d1-d2/a0
        rts

        .macro  expect_sector buffer, number
        lea     \buffer,a0
        move.l  #\number,d0
        bsr     check_sector
        expect  eq
        .endm

| Z set when D0 bytes at A0 and A1 are the same.
same_bytes:
        movem.l d0/a0-a1,-(sp)
        subq.l  #1,d0
1:      cmpm.b  (a0)+,(a1)+
        bne.s   2f
        dbra    d0,1b
2:      movem.l (sp)+,d0/a0-a1
        rts

| Fills D0 longs from A0 with D1.
fill_longs:
        movem.l d0/a0,-(sp)
        subq.l  #1,d0
1:      move.l  d1,(a0)+
        dbra    d0,1b
        movem.l (sp)+,d0/a0
        rts

| ---- The whole test -------------------------------------------------------------------------

whole_test:
        bsr     lookups_and_patch
        bsr     open_checks
        bsr     read_checks
        bsr     write_checks
        bsr     refusal_checks
        bsr     hfs_checks
        bsr     control_status_checks
        bsr     reset_checks
all_passed:
        illegal

lookups_and_patch:
        | Another name, and another type: the guest's own exception serves them, nothing is patched.
        move.l  #0x44525652,d1
        lea     name_sonx(pc),a1
        bsr     lookup
decoy_name_lookup:
        expect_l handle_decoy_name, d0
        move.l  #0x434F4445,d1
        lea     name_sony(pc),a1
        bsr     lookup
decoy_type_lookup:
        expect_l handle_decoy_type, d0
        move.l  #0x44525652,d1
        lea     name_unknown(pc),a1
        bsr     lookup
unknown_name_lookup:
        expect_l 0, d0
        expect_l 3, (COUNT_GNR).w
still_unpatched:
        expect_w sony_driver_open-sony_driver, sony_driver+F_OPEN
        expect_w 0x4E71, sony_driver+0x18
        expect_w decoy_name_driver_open-decoy_name_driver, decoy_name_driver+F_OPEN
        expect_w decoy_type_driver_open-decoy_type_driver, decoy_type_driver+F_OPEN
        | The first lookup of the floppy driver: run, and the driver patched.
        movea.l #0x5A5A5A5A,a5
        bsr     lookup_sony
sony_lookup:
        expect_l handle_sony, d0
        expect_l 4, (COUNT_GNR).w
        cmpa.l  #0x5A5A5A5A,a5
        expect  eq
        lea     STACK_TOP-4,a0          | the lookup's arguments are gone: only our return address
        cmpa.l  a0,sp
        expect  eq
patched:
        lea     sony_driver,a0
        expect_w 0x18, F_OPEN(a0)
        expect_w 0x1C, F_PRIME(a0)
        expect_w 0x20, F_CONTROL(a0)
        expect_w 0x24, F_STATUS(a0)
        expect_w 0x28, F_CLOSE(a0)
        moveq   #4,d1
        lea     0x18(a0),a1
1:      expect_l 0x4AFC4E75, (a1)+
        dbra    d1,1b
        expect_w 0x4E71, 0x2C(a0)
        | The ROM is read-only again.
        move.w  #0x1234,0x30(a0)
        expect_w 0x4AFC, 0x30(a0)
        | A later lookup goes to the guest as usual and changes nothing.
        bsr     lookup_sony
second_lookup:
        expect_l handle_sony, d0
        expect_l 5, (COUNT_GNR).w
        rts

open_checks:
        move.l  #0x0BADF00D,(SONY_VARS).w
        move.l  #0x77777777,d7
        movea.l #0x66666666,a6
        bsr     open_driver
opened:
        expect_result 0
        cmpi.l  #0x77777777,d7
        expect  eq
        cmpa.l  #0x66666666,a6
        expect  eq
        expect_l HEAP_START, (SONY_VARS).w
        expect_l 1, (COUNT_NEWPTR).w
        expect_l 4, (COUNT_ADDDRIVE).w
        movea.l (SONY_VARS).w,a5
        move.l  a5,(VARS_AFTER_OPEN).w
drive_queue:
        lea     (DRIVE_LOG).w,a1
        lea     DRIVE1+6(a5),a0
        move.l  #0x0001FFFB,d0
        moveq   #3,d1
1:      cmpa.l  (a1)+,a0
        expect  eq
        cmp.l   (a1)+,d0
        expect  eq
        lea     66(a0),a0
        addi.l  #0x10000,d0
        dbra    d1,1b
drive_blocks:
        lea     DRIVE1(a5),a0
        moveq   #1,d0
        moveq   #3,d1
2:      expect_b 1, 4(a0)
        expect_b 0xFF, 5(a0)
        cmp.w   12(a0),d0
        expect  eq
        expect_w 0xFFFB, 14(a0)
        expect_b 0xFF, 19(a0)
        lea     66(a0),a0
        addq.w  #1,d0
        dbra    d1,2b
inserted_disks:
        expect_b 0, DRIVE1+2(a5)
        expect_b 1, DRIVE1+3(a5)
        expect_b 0xFF, DRIVE1+18(a5)
        expect_b 1, DRIVE2+3(a5)
        expect_b 0xFF, DRIVE3+2(a5)            | read-only: write-protected
        expect_b 1, DRIVE3+3(a5)
        expect_b 0, DRIVE4+3(a5)               | its file does not exist
        expect_b 0, DRIVE4+18(a5)
events_at_open:
        tst.l   (EVENTS).w
        expect  ne
        tst.l   (EVENTS+4).w
        expect  ne
        tst.l   (EVENTS+8).w
        expect  ne
        expect_l 0, (EVENTS+12).w
        expect_l 0, (EVENTS_OTHER).w
trampoline_restored:
        expect_w 0x4E71, sony_driver+0x2C
        | Opened once: a second Open allocates nothing.
        bsr     open_driver
second_open:
        expect_result 0
        expect_l 1, (COUNT_NEWPTR).w
        cmpa.l  (SONY_VARS).w,a5
        expect  eq
        rts

read_checks:
        move.l  (COUNT_IODONE).w,d7
        | From the start: sectors 18 and 19; the mark ends behind them, whatever it held.
        move.l  #0x7777,(DCE+0x10).w
        move.l  #1024,d4
        moveq   #1,d5
        move.l  #0x2400,d6
        bsr     read1
read_from_start:
        expect_result 0
        expect_l 1024, (PB+0x28).w
        expect_l 0x2800, (DCE+0x10).w
        expect_sector BUF, 18
        expect_sector BUF+SECTOR, 19
        addq.l  #1,d7
        cmp.l   (COUNT_IODONE).w,d7
        expect  eq
        movea.l (SONY_VARS).w,a5
        expect_b 2, DRIVE1+3(a5)               | in use
read_at_mark:
        move.l  #SECTOR,d4
        moveq   #0,d5
        moveq   #0,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 20
        expect_l 0x2A00, (DCE+0x10).w
read_from_mark:
        moveq   #3,d5
        move.l  #5*SECTOR,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 26
        expect_l 27*SECTOR, (DCE+0x10).w
read_from_end:
        moveq   #2,d5
        move.l  #SECTOR,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 1599
        expect_l DISK_BYTES, (DCE+0x10).w
read_back_from_mark:
        moveq   #3,d5
        move.l  #-2*SECTOR,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 1598
        expect_l DISK_BYTES-SECTOR, (DCE+0x10).w
read_other_mode:
        moveq   #7,d5
        move.l  #0x12345,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 0
        expect_l SECTOR, (DCE+0x10).w
read_immediate:
        move.l  (COUNT_IODONE).w,d7
        move.w  #T_READ+T_IMMEDIATE,d1
        moveq   #1,d2
        move.l  #BUF,d3
        moveq   #1,d5
        move.l  #3*SECTOR,d6
        bsr     prime
        expect_result 0
        expect_sector BUF, 3
        cmp.l   (COUNT_IODONE).w,d7
        expect  eq
read_nothing:
        moveq   #0,d4
        moveq   #1,d5
        move.l  #0x1000,d6
        bsr     read1
        expect_result 0
        expect_l 0, (PB+0x28).w
        expect_l 0x1000, (DCE+0x10).w
read_buffer_top_byte:
        move.w  #T_READ,d1
        moveq   #1,d2
        move.l  #0xFF000000+BUF,d3
        move.l  #SECTOR,d4
        moveq   #1,d5
        move.l  #7*SECTOR,d6
        bsr     prime
        expect_result 0
        expect_sector BUF, 7
        rts

write_checks:
        | The data: byte i is i XOR 0x5A.
        lea     WBUF,a0
        move.w  #1024-1,d0
        moveq   #0,d1
1:      move.b  d1,d2
        eori.b  #0x5A,d2
        move.b  d2,(a0)+
        addq.w  #1,d1
        dbra    d0,1b
write_two_sectors:
        move.w  #T_WRITE,d1
        moveq   #1,d2
        move.l  #WBUF,d3
        move.l  #2*SECTOR,d4
        moveq   #1,d5
        move.l  #100*SECTOR,d6
        bsr     prime
        expect_result 0
        expect_l 2*SECTOR, (PB+0x28).w
        expect_l 102*SECTOR, (DCE+0x10).w
write_three_bytes:
        move.w  #T_WRITE,d1
        move.l  #WBUF+0x100,d3
        moveq   #3,d4
        moveq   #1,d5
        move.l  #1001,d6
        bsr     prime
        expect_result 0
        expect_l 3, (PB+0x28).w
        expect_l 1004, (DCE+0x10).w
write_last_sector:
        move.w  #T_WRITE,d1
        move.l  #WBUF+0x200,d3
        move.l  #SECTOR,d4
        moveq   #2,d5
        move.l  #SECTOR,d6
        bsr     prime
        expect_result 0
read_written:
        move.l  #2*SECTOR,d4
        moveq   #1,d5
        move.l  #100*SECTOR,d6
        bsr     read1
        expect_result 0
        lea     BUF,a0
        lea     WBUF,a1
        move.l  #2*SECTOR,d0
        bsr     same_bytes
        expect  eq
        move.l  #SECTOR,d4
        moveq   #2,d5
        move.l  #SECTOR,d6
        bsr     read1
        expect_result 0
        lea     BUF,a0
        lea     WBUF+0x200,a1
        move.l  #SECTOR,d0
        bsr     same_bytes
        expect  eq
        move.l  #SECTOR,d4
        moveq   #1,d5
        move.l  #SECTOR,d6
        bsr     read1
        lea     BUF+1001-SECTOR,a0
        lea     WBUF+0x100,a1
        moveq   #3,d0
        bsr     same_bytes
        expect  eq
        expect_l 0x179, BUF+484                | the stamps around the three bytes are kept
        expect_b 0, BUF+488
        expect_l 0x17B, BUF+492
        rts

refusal_checks:
write_protected:
        move.w  #T_WRITE,d1
        moveq   #3,d2
        move.l  #WBUF,d3
        move.l  #SECTOR,d4
        moveq   #1,d5
        moveq   #0,d6
        bsr     prime
        expect_result -44
        expect_l 0, (PB+0x28).w
read_protected:
        move.w  #T_READ,d1
        moveq   #3,d2
        move.l  #BUF,d3
        moveq   #1,d5
        move.l  #5*SECTOR,d6
        bsr     prime
        expect_result 0
        expect_sector BUF, 5
no_disk:
        move.w  #T_READ,d1
        moveq   #4,d2
        bsr     prime
        expect_result -65
no_such_drive:
        moveq   #9,d2
        bsr     prime
        expect_result -56
        moveq   #0,d2
        bsr     prime
        expect_result -56
        moveq   #-1,d2
        bsr     prime
        expect_result -56
        | Requests that do not fit the disk or guest RAM: refused, nothing moved.
        move.l  #0xEEEEEEEE,d1
        lea     BUF,a0
        move.l  #SECTOR/4,d0
        bsr     fill_longs
        lea     RAM_END-SECTOR,a0
        bsr     fill_longs
        move.l  #0x4444,(DCE+0x10).w
past_the_end:
        move.l  #2*SECTOR,d4
        moveq   #1,d5
        move.l  #DISK_BYTES-SECTOR,d6
        bsr     read1
        expect_result -50
        expect_l 0, (PB+0x28).w
        expect_l 0x4444, (DCE+0x10).w
        expect_l 0xEEEEEEEE, BUF
before_the_start:
        move.l  #SECTOR,d4
        moveq   #3,d5
        move.l  #-0x100000,d6
        bsr     read1
        expect_result -50
negative_count:
        move.l  #-SECTOR,d4
        moveq   #1,d5
        moveq   #0,d6
        bsr     read1
        expect_result -50
huge_count:
        move.l  #0x7FFFFFFF,d4
        bsr     read1
        expect_result -50
        move.w  #T_READ,d1
        moveq   #1,d2
        move.l  #SECTOR,d4
        moveq   #1,d5
        moveq   #0,d6
buffer_past_ram:
        move.l  #RAM_END-SECTOR/2,d3
        bsr     prime
        expect_result -50
        expect_l 0xEEEEEEEE, RAM_END-4
buffer_in_ram_mirror:
        move.l  #RAM_END,d3
        bsr     prime
        expect_result -50
buffer_in_rom:
        move.l  #rom_start,d3
        bsr     prime
        expect_result -50
        expect_l 0x4D1F8172, rom_start
buffer_unmapped:
        move.l  #0x500000,d3
        bsr     prime
        expect_result -50
        expect_l 0xEEEEEEEE, BUF
neither_read_nor_write:
        move.w  #T_CONTROL,d1
        move.l  #BUF,d3
        bsr     prime
        expect_result -50
        expect_l 0xEEEEEEEE, BUF
        expect_l 0x4444, (DCE+0x10).w
        rts

hfs_checks:
        move.w  #T_READ,d1
        moveq   #2,d2
        move.l  #BUF,d3
        move.l  #SECTOR,d4
        moveq   #1,d5
        move.l  #2*SECTOR,d6
        bsr     prime
master_directory_block:
        expect_result 0
        expect_w 0x4244, BUF                   | "BD": an HFS volume
        lea     BUF+0x24,a0
        lea     volume_name(pc),a1
        moveq   #8,d0
        bsr     same_bytes
        expect  eq
eject:
        moveq   #2,d2
        moveq   #7,d3
        bsr     send_control
        expect_result 0
        move.w  #T_READ,d1
        moveq   #2,d2
        bsr     prime
        expect_result -65
        movea.l (SONY_VARS).w,a5
        expect_b 0, DRIVE2+2(a5)
        expect_b 0, DRIVE2+3(a5)
        expect_b 0, DRIVE2+18(a5)
        rts

control_status_checks:
drive_info:
        moveq   #1,d2
        moveq   #23,d3
        bsr     send_control
        expect_result 0
        expect_l 3, (PB+0x1C).w
        moveq   #3,d2
        bsr     send_control
        expect_result 0
        expect_l 0x93, (PB+0x1C).w
        moveq   #9,d2
        bsr     send_control
        expect_result -56
unknown_control:
        moveq   #1,d2
        moveq   #2,d3
        bsr     send_control
        expect_result -17
verify:
        moveq   #5,d3
        bsr     send_control
        expect_result 0
        moveq   #4,d2
        bsr     send_control
        expect_result -65
format:
        moveq   #1,d2
        moveq   #6,d3
        bsr     send_control
        expect_result -44
        moveq   #4,d2
        bsr     send_control
        expect_result -65
kill_io:
        move.l  (COUNT_IODONE).w,d7
        moveq   #1,d2
        moveq   #1,d3
        bsr     send_control
        expect_result -1
        cmp.l   (COUNT_IODONE).w,d7
        expect  eq
drive_status:
        moveq   #1,d2
        moveq   #8,d3
        bsr     send_status
        expect_result 0
        expect_w 1, (PB+0x1C+12).w
        expect_w 0xFFFB, (PB+0x1C+14).w
        expect_b 0, (PB+0x1C+2).w
        expect_b 2, (PB+0x1C+3).w
        expect_b 1, (PB+0x1C+4).w
        expect_b 0xFF, (PB+0x1C+5).w
        moveq   #3,d2
        bsr     send_status
        expect_result 0
        expect_b 0xFF, (PB+0x1C+2).w
        expect_w 3, (PB+0x1C+12).w
        moveq   #9,d2
        bsr     send_status
        expect_result -56
unknown_status:
        moveq   #9,d2
        moveq   #6,d3
        bsr     send_status
        expect_result -18
close_driver:
        moveq   #F_CLOSE,d0
        bsr     call_driver
        expect_result -24
        move.l  #SECTOR,d4
        moveq   #1,d5
        move.l  #9*SECTOR,d6
        bsr     read1
        expect_result 0
        expect_sector BUF, 9
        rts

| A RESET: the ROM comes back unpatched from its file and every drive is empty, until the guest
| looks the driver up and opens it again.
reset_checks:
        reset
        overlay_off
overlay_switched_after_reset:
        nop
        move.l  #0x52414D22,(0x100).w
        cmpi.l  #0x52414D22,(0x100).w
        bne     overlay_still_on
rom_reloaded:
        expect_w sony_driver_open-sony_driver, sony_driver+F_OPEN
        expect_w 0x4E71, sony_driver+0x18
        bsr     lookup_sony
patched_again:
        expect_w 0x18, sony_driver+F_OPEN
open_without_memory:
        move.w  #1,(NEWPTR_MODE).w
        move.l  #0x0BADF00D,(SONY_VARS).w
        move.l  (COUNT_ADDDRIVE).w,d7
        move.l  (COUNT_POST).w,d6
        bsr     open_driver
        expect_result -108
        expect_l 0x0BADF00D, (SONY_VARS).w
        cmp.l   (COUNT_ADDDRIVE).w,d7
        expect  eq
        cmp.l   (COUNT_POST).w,d6
        expect  eq
open_after_reset:
        clr.w   (NEWPTR_MODE).w
        bsr     open_driver
        expect_result 0
        movea.l (SONY_VARS).w,a5
        cmpa.l  (VARS_AFTER_OPEN).w,a5
        expect  ne
        expect_b 1, DRIVE1+3(a5)
        expect_b 1, DRIVE2+3(a5)               | its image is inserted again
reread_written:
        move.l  #2*SECTOR,d4
        moveq   #1,d5
        move.l  #100*SECTOR,d6
        bsr     read1
        expect_result 0
        lea     BUF,a0
        lea     WBUF,a1
        move.l  #2*SECTOR,d0
        bsr     same_bytes
        expect  eq
        rts

| ---- The other scenarios --------------------------------------------------------------------

scenario_hang:
        bsr     lookup_sony
        move.w  #2,(NEWPTR_MODE).w
        bsr     open_driver
hang_returned:
        illegal

scenario_probe:
        bsr     lookup_sony
        bsr     open_driver
        expect_result 0
        moveq   #1,d2
        moveq   #8,d3
        bsr     send_status
        expect_result 0
        tst.b   (PB+0x1C+3).w
        beq.s   probe_empty
        tst.b   (PB+0x1C+2).w
        beq.s   probe_writable
        | Locked: a write must be refused.
        move.w  #T_WRITE,d1
        moveq   #1,d2
        move.l  #WBUF,d3
        move.l  #SECTOR,d4
        moveq   #1,d5
        moveq   #0,d6
        bsr     prime
        expect_result -44
probe_locked:
        illegal
probe_empty:
        illegal
probe_writable:
        illegal

| The ticks are counted by their vertical-blanking interrupts; by the 30th at the latest a ninth
| tick must have posted the event again.
scenario_ticks:
        bsr     lookup_sony
        bsr     open_driver
        expect_result 0
        move.l  (EVENTS).w,d0
        expect  ne
        lea     count_tick(pc),a0
        move.l  a0,(25*4).w
        move.b  #0x82,VIA_IER                  | CA1, vertical blanking
1:      cmp.l   (EVENTS).w,d0
        bne     all_passed
        cmpi.l  #30,(TICKS).w
        bcs.s   1b
no_tick_event:
        illegal

scenario_hold:
        bsr     lookup_sony
        bsr     open_driver
        expect_result 0
holding:
        bra.s   holding

count_tick:
        addq.l  #1,(TICKS).w
        move.b  #0x02,VIA_IFR
        rte

        .balign 4
rom_end:
