// uint16 run_program(const char* name, const void* parameters): function
// 4B00h, load and run the program `name` with the parameter block
// `parameters`; gives DOS's error number, or 0 once the program has ended.
// The program ends with the registers as it left them (DOS 2 even takes the
// stack), so every register the caller keeps is saved on the stack, and the
// stack itself in the code segment.
        .code16
        .section .text.run_program, "ax"
        .globl  run_program
run_program:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        movw    24(%esp), %dx
        movw    28(%esp), %bx
        movl    %esp, %cs:saved_stack
        movw    %ss, %cs:saved_stack_segment
        movw    $0x4B00, %ax
        int     $0x21
        cli
        movw    %cs:saved_stack_segment, %ss
        movl    %cs:saved_stack, %esp
        sti
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        jc      run_failed
        xorw    %ax, %ax
run_failed:
        movzwl  %ax, %eax
        cld
        retl
saved_stack:
        .long   0
saved_stack_segment:
        .word   0

        .section .note.GNU-stack, "", @progbits
