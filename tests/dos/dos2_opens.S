// void refuse_dos3_open_modes(void) and void restore_dos_opens(void): while
// the first is in force, function 3Dh refuses a mode byte with any of bits
// 3-7 set (the sharing and inheritance bits DOS 3 added) with error 12, as
// DOS 2 does; every other call goes on to DOS. So that a run under VER SET
// 2 10, which changes only the number DOSBox reports, meets the opens of a
// DOS 2.
        .code16
        .section .text.dos2_opens, "ax"
        .globl  refuse_dos3_open_modes
refuse_dos3_open_modes:
        pushl   %ebx
        push    %es
        movw    $0x3521, %ax
        int     $0x21
        movw    %bx, %cs:previous_dos
        movw    %es, %cs:previous_dos + 2
        pop     %es
        movw    $0x2521, %ax
        movw    $dos2_open, %dx
        int     $0x21
        popl    %ebx
        retl

        .globl  restore_dos_opens
restore_dos_opens:
        push    %ds
        ldsw    %cs:previous_dos, %dx
        movw    $0x2521, %ax
        int     $0x21
        pop     %ds
        retl

// The handler: IP, CS and the flags are on the stack; the carry of the
// flags is set for the refusal.
dos2_open:
        cmpb    $0x3D, %ah
        jne     to_dos
        testb   $0xF8, %al
        jz      to_dos
        movw    $12, %ax
        push    %bp
        movw    %sp, %bp
        orb     $1, 6(%bp)
        pop     %bp
        iret
to_dos:
        ljmpw   *%cs:previous_dos
previous_dos:
        .long   0

        .section .note.GNU-stack, "", @progbits
