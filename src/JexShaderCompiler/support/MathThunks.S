// Generated code expects rsi and rdi to survive a call, which the System V routines of libmvec do not promise.

    .intel_syntax noprefix
    .text

.macro THUNK name, routine
    .globl \name
    .hidden \name
    .type \name, @function
    .p2align 4
\name:
    .cfi_startproc
    sub rsp, 24
    .cfi_adjust_cfa_offset 24
    mov [rsp], rsi
    mov [rsp + 8], rdi
    call [rip + \routine@GOTPCREL]
    mov rsi, [rsp]
    mov rdi, [rsp + 8]
    add rsp, 24
    .cfi_adjust_cfa_offset -24
    ret
    .cfi_endproc
    .size \name, . - \name
.endm

THUNK jexSin, _ZGVbN4v_sinf
THUNK jexCos, _ZGVbN4v_cosf
THUNK jexExp, _ZGVbN4v_exp2f
THUNK jexLog, _ZGVbN4v_log2f
THUNK jexPow, _ZGVbN4vv_powf
THUNK jexTan, _ZGVbN4v_tanf
THUNK jexAsin, _ZGVbN4v_asinf
THUNK jexAcos, _ZGVbN4v_acosf
THUNK jexAtan, _ZGVbN4v_atanf
THUNK jexAtan2, _ZGVbN4vv_atan2f

    .section .note.GNU-stack, "", @progbits
