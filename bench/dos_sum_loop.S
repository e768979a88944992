// The block loop of SUMBLK.EXE, the floor of the DOS benchmark, as tight as
// a 386 runs it: function 3Fh into one 512-byte block, then lodsw and add
// over its words, until a read gives less than a block.
//
// int32 sum_blocks(uint16 handle, uint8* block): the 16-bit sum of the words
// of what `handle` holds from its pointer on (a last odd byte added as a word
// whose high half is 0), or -1 when a read failed. Called from the
// compiler's code: 32-bit return address, arguments on the stack.
        .code16
        .section .text.sum_blocks, "ax"
        .globl  sum_blocks
sum_blocks:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %ebp
        movw    20(%esp), %bx
        movw    24(%esp), %dx
        xorw    %di, %di
next_block:
        movw    $0x3F00, %ax
        movw    $512, %cx
        int     $0x21
        jc      read_failed
        movw    %ax, %bp
        movw    %dx, %si
        movw    %ax, %cx
        shrw    %cx
        jz      odd_byte
add_word:
        lodsw
        addw    %ax, %di
        loop    add_word
odd_byte:
        testw   $1, %bp
        jz      block_done
        movzbw  (%si), %ax
        addw    %ax, %di
block_done:
        cmpw    $512, %bp
        je      next_block
        movzwl  %di, %eax
        jmp     sum_done
read_failed:
        movl    $-1, %eax
sum_done:
        popl    %ebp
        popl    %edi
        popl    %esi
        popl    %ebx
        retl

        .section .note.GNU-stack, "", @progbits
