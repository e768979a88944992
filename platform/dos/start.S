// Start-up code of the DOS programs: the entry point, the processor check,
// the segment set-up, and the few routines that must be written in assembly:
// the software interrupts with a register block, and the far copy.
//
// The programs use the tiny model: code, data and stack share one 64 KiB
// segment, which DOS has already put in CS and SS (the header gives both as
// the start of the load image). The compiler's code is 32-bit code run in
// real mode, so it needs a 386; until that is known, only 8086 instructions
// run.

        .code16
        .section .startup, "ax"
        .globl  _start
_start:
        // DS and ES hold the program segment prefix at entry.
        mov     %cs, %ax
        mov     %ax, %ds
        mov     %es, psp_segment
        cld

        // The flags register tells the processors apart: on an 8086 or 80186
        // bits 12-15 are always set, on an 80286 in real mode always clear;
        // only a 386 or later lets a program set and clear them.
        pushf
        pop     %ax
        mov     %ax, %cx
        and     $0x0FFF, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xF000, %ax
        cmp     $0xF000, %ax
        je      too_old
        or      $0xF000, %cx
        push    %cx
        popf
        pushf
        pop     %ax
        test    $0xF000, %ax
        jz      too_old

        // A 386 or later: from here the compiler's code may run. Its stack
        // pointer is 32-bit, so the top half must be clear. (The test of
        // the start-up code holds what comes before this label and the way
        // out at too_old to 8086 instructions.)
running_on_a_386:
        push    %cx
        and     $0x0FFF, %cx
        push    %cx
        popf
        pop     %cx
        mov     %cs, %ax
        mov     %ax, %es
        movzwl  %sp, %esp
        andl    $0xFFFC, %esp
        xorl    %ebp, %ebp

        // Zero-fill what the image does not carry, then run the constructors
        // of static objects in their order.
        movl    $__bss_start, %edi
        movl    $__bss_end, %ecx
        subl    %edi, %ecx
        xorb    %al, %al
        rep stosb

        calll   take_standard_handles
        movl    $__init_array_start, %esi
run_constructors:
        cmpl    $__init_array_end, %esi
        jae     constructors_done
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     run_constructors
constructors_done:
        pushl   $0              // argv: DOS gives its tail through the PSP
        pushl   $0              // argc
        calll   main
        // main does not return on its own; if it does, its value is the status.
        movb    $0x4C, %ah
        int     $0x21

too_old:
        mov     $too_old_text, %dx
        mov     $too_old_length, %cx
        mov     $1, %bx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21

too_old_text:
        .ascii  "...MZPROBE needs a 386 or later\r\n"
        .set    too_old_length, . - too_old_text

        // In the data, not the zero-filled part, since it is set before the fill.
        .section .data.psp_segment, "aw"
        .balign 2
        .globl  psp_segment
psp_segment:
        .word   0

// Each of handles 0-2 that a launcher left closed gets NUL, before anything
// else is opened: DOS gives an open the lowest free handle, so the examined
// file would take a closed standard handle, and the report would be written
// into it. IOCTL 4400h fails on a handle that is not open; BX is kept by both
// calls. Then the device information of handle 1, which the console output
// goes by.
        .section .text.take_standard_handles, "ax"
take_standard_handles:
        pushl   %ebx
        xorw    %bx, %bx
take_standard_handle:
        movw    $0x4400, %ax
        int     $0x21
        jnc     standard_handle_open
        movw    $0x3D02, %ax
        movw    $null_device, %dx
        int     $0x21
        jc      standard_handles_taken
standard_handle_open:
        incw    %bx
        cmpw    $2, %bx
        jbe     take_standard_handle
standard_handles_taken:
        movw    $0x4400, %ax
        movw    $1, %bx
        int     $0x21
        jc      console_information_known
        movw    %dx, console_information
console_information_known:
        popl    %ebx
        retl
null_device:
        .asciz  "NUL"

        // Set at start-up, after the zero fill: 0 (a file) unless handle 1 is open.
        .section .bss.console_information, "aw", @nobits
        .balign 2
        .globl  console_information
console_information:
        .skip   2

// Interrupt with a register block: void interrupt_NN(Registers* block), called
// from the compiler's code (32-bit return address, argument on the stack).
// The block's ax, bx, cx, dx, si, di, ds and es are loaded, the interrupt is
// made, and its ax, bx, cx, dx, si, di, es and flags are stored back. The block
// is reached through EBP, that is through SS, which stays the program's
// segment while DS points elsewhere.
        .macro  interrupt_routine number
        .section .text.interrupt_\number, "ax"
        .globl  interrupt_\number
interrupt_\number:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movl    24(%esp), %ebp
        movw    0(%ebp), %ax
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    14(%ebp), %es
        movw    12(%ebp), %ds
        int     $0x\number
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        movw    %es, 14(%ebp)
        pushf
        popw    16(%ebp)
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl
        .endm

        interrupt_routine 21
        interrupt_routine 16
        interrupt_routine 33

// void far_copy(uint16 to_segment, uint16 to_offset, uint16 from_segment,
//               uint16 from_offset, uint16 count): byte by byte towards
// higher addresses, with 16-bit offsets, so each wraps inside its segment.
        .section .text.far_copy, "ax"
        .globl  far_copy
far_copy:
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movw    16(%esp), %es
        movw    20(%esp), %di
        movw    28(%esp), %si
        movw    32(%esp), %cx
        movw    24(%esp), %ds
        rep movsb
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        retl

        .section .note.GNU-stack, "", @progbits
