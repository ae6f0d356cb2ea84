// The calls through which the memory helpers reach a bank other than the direct RAM range they
// inline (memory.h), and on x86-64 the register-keeping stubs in front of them. Each stub saves
// every register that the C++ calling convention lets a callee change, except the result
// register of a read, aligns the stack, calls the bank's operation and restores them, so that
// to its caller it changes nothing but RAX. The x87 registers are not saved: the banks'
// operations do not use them.
#include "memory/memory.h"

uint32_t kelb_bank_read_long(uint32_t address) { return BankOf(address)->ReadLong(address); }
uint32_t kelb_bank_read_word(uint32_t address) { return BankOf(address)->ReadWord(address); }
uint32_t kelb_bank_read_byte(uint32_t address) { return BankOf(address)->ReadByte(address); }
void kelb_bank_write_long(uint32_t address, uint32_t value) { BankOf(address)->WriteLong(address, value); }
void kelb_bank_write_word(uint32_t address, uint32_t value) { BankOf(address)->WriteWord(address, value); }
void kelb_bank_write_byte(uint32_t address, uint32_t value) { BankOf(address)->WriteByte(address, value); }

#if KELB_BANK_CALLS_KEEP_REGISTERS

// RAX is saved in every stub and restored by the writes only; the reads return in it.
#define KELB_SAVE_REGISTERS                                                                         \
  "push %rax\npush %rcx\npush %rdx\npush %rsi\npush %rdi\npush %r8\npush %r9\npush %r10\npush %r11\n" \
  "and $-16, %rsp\nsub $256, %rsp\n"                                                                \
  "movdqa %xmm0, 0(%rsp)\nmovdqa %xmm1, 16(%rsp)\nmovdqa %xmm2, 32(%rsp)\nmovdqa %xmm3, 48(%rsp)\n" \
  "movdqa %xmm4, 64(%rsp)\nmovdqa %xmm5, 80(%rsp)\nmovdqa %xmm6, 96(%rsp)\nmovdqa %xmm7, 112(%rsp)\n" \
  "movdqa %xmm8, 128(%rsp)\nmovdqa %xmm9, 144(%rsp)\nmovdqa %xmm10, 160(%rsp)\n"                    \
  "movdqa %xmm11, 176(%rsp)\nmovdqa %xmm12, 192(%rsp)\nmovdqa %xmm13, 208(%rsp)\n"                  \
  "movdqa %xmm14, 224(%rsp)\nmovdqa %xmm15, 240(%rsp)\n"

#define KELB_RESTORE_REGISTERS                                                                      \
  "movdqa 0(%rsp), %xmm0\nmovdqa 16(%rsp), %xmm1\nmovdqa 32(%rsp), %xmm2\nmovdqa 48(%rsp), %xmm3\n" \
  "movdqa 64(%rsp), %xmm4\nmovdqa 80(%rsp), %xmm5\nmovdqa 96(%rsp), %xmm6\nmovdqa 112(%rsp), %xmm7\n" \
  "movdqa 128(%rsp), %xmm8\nmovdqa 144(%rsp), %xmm9\nmovdqa 160(%rsp), %xmm10\n"                    \
  "movdqa 176(%rsp), %xmm11\nmovdqa 192(%rsp), %xmm12\nmovdqa 208(%rsp), %xmm13\n"                  \
  "movdqa 224(%rsp), %xmm14\nmovdqa 240(%rsp), %xmm15\n"                                            \
  "lea -72(%rbp), %rsp\n"                                                                           \
  "pop %r11\npop %r10\npop %r9\npop %r8\npop %rdi\npop %rsi\npop %rdx\npop %rcx\n"

#define KELB_KEEPING_STUB(name, target, restore_rax)                                          \
  asm(".pushsection .text\n.globl " #name "\n.hidden " #name "\n.type " #name ", @function\n" #name ":\n" \
      ".cfi_startproc\npush %rbp\n.cfi_def_cfa_offset 16\n.cfi_offset %rbp, -16\n"           \
      "mov %rsp, %rbp\n.cfi_def_cfa_register %rbp\n" KELB_SAVE_REGISTERS "call " #target "\n" \
      KELB_RESTORE_REGISTERS restore_rax "mov %rbp, %rsp\npop %rbp\n.cfi_def_cfa %rsp, 8\nret\n"  \
      ".cfi_endproc\n.size " #name ", .-" #name "\n.popsection\n")

KELB_KEEPING_STUB(kelb_keeping_read_long, kelb_bank_read_long, "");
KELB_KEEPING_STUB(kelb_keeping_read_word, kelb_bank_read_word, "");
KELB_KEEPING_STUB(kelb_keeping_read_byte, kelb_bank_read_byte, "");
KELB_KEEPING_STUB(kelb_keeping_write_long, kelb_bank_write_long, "pop %rax\n");
KELB_KEEPING_STUB(kelb_keeping_write_word, kelb_bank_write_word, "pop %rax\n");
KELB_KEEPING_STUB(kelb_keeping_write_byte, kelb_bank_write_byte, "pop %rax\n");

#endif
