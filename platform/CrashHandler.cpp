/*
 * Catches fatal signals and hands the fault to one process-wide filter, then lets the signal end
 * the process. SetUnhandledExceptionFilter stores the filter in an atomic and, the first time it
 * gets a non-null one, points the listed signals at Handler and std::terminate at Terminate, whose
 * abort comes back as SIGABRT. Handler packs the signal's data into EXCEPTION_POINTERS, which the
 * filter can pass to GetFaultReason and GetRegisterString. Those build their text with CSafeText
 * in static buffers, without heap or stdio, as a signal handler requires.
 */
#include "CrashHandler.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

namespace win {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> g_filter{nullptr};
std::atomic<bool> g_installed{false};
// Counts entries into Handler and is never lowered, so the filter runs at most once in the life of
// the process.
std::atomic<int> g_inHandler{0};
// The handler's own stack: a stack overflow still reaches the filter.
alignas(16) char g_altStack[64 * 1024];
char g_reason[256];
char g_registers[2048];

const char* SignalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Signal codes are unique only within their signal: on Linux SEGV_MAPERR and FPE_INTDIV are both
// 1. That is why the signal is tested before the code.
const char* CodeName(int sig, int code)
{
    if (sig == SIGSEGV) {
        if (code == SEGV_MAPERR)
            return "address not mapped";
        if (code == SEGV_ACCERR)
            return "access not permitted";
    }
    if (sig == SIGBUS && code == BUS_ADRALN)
        return "misaligned address";
    if (sig == SIGFPE) {
        if (code == FPE_INTDIV)
            return "integer divide by zero";
        if (code == FPE_INTOVF)
            return "integer overflow";
    }
    if (sig == SIGILL)
        return "illegal instruction";
    if (sig == SIGABRT)
        return "abort";
    return "fault";
}

void Handler(int sig, siginfo_t* info, void* context)
{
    // A fault inside the filter ends the process at once.
    if (g_inHandler.fetch_add(1) == 0) {
        if (LPTOP_LEVEL_EXCEPTION_FILTER filter = g_filter.load()) {
            EXCEPTION_POINTERS pointers;
            pointers.nSignal = sig;
            pointers.pInfo = info;
            pointers.pContext = context;
            filter(&pointers);
        }
    }
    // The default action must be back in place before raise below, or the signal would only enter
    // this handler again.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A signal is blocked while its handler runs, so the raise below normally stays pending until
    // the handler returns. SIGABRT is unblocked first, so for an abort the raise ends the process
    // right here.
    if (sig == SIGABRT) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGABRT);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    raise(sig);
}

void Terminate()
{
    // An exception that left a thread: the filter hears of it as an abort.
    std::abort();
}

} // namespace

void CSafeText::Append(const char* text)
{
    if (!pBuffer || nSize == 0 || !text)
        return;
    // One byte is held back for the terminator: with nSize 8 at most 7 characters fit and the rest
    // of the text is dropped silently.
    while (*text && nLength + 1 < nSize)
        pBuffer[nLength++] = *text++;
    pBuffer[nLength] = '\0';
}

void CSafeText::AppendDecimal(long long value, int minDigits)
{
    char digits[24];
    int n = 0;
    // Negating as unsigned keeps the lowest long long defined, whose positive value does not fit
    // the signed type. A 64-bit number has at most 20 digits, so the limit of 22 never cuts one
    // off; it only bounds the zero padding. The sign is not counted in minDigits: -7 with
    // minDigits 2 gives "-07".
    unsigned long long v = value < 0 ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v && n < 22);
    while (n < minDigits && n < 22)
        digits[n++] = '0';
    char out[26];
    int k = 0;
    if (value < 0)
        out[k++] = '-';
    while (n)
        out[k++] = digits[--n];
    out[k] = '\0';
    Append(out);
}

void CSafeText::AppendHex(unsigned long long value, int digits)
{
    char out[20];
    if (digits > 16)
        digits = 16;
    // Filled from the right, so the result has exactly the asked number of digits and higher ones
    // are lost: 0x1234 with 2 digits gives "34".
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
    out[digits] = '\0';
    Append(out);
}

LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER previous = g_filter.exchange(filter);
    // The handlers are installed once and stay, even when the filter is later set to null; Handler
    // then finds no filter and goes straight to the default action. The filter is stored before
    // this point, so a signal arriving during installation already finds it.
    if (filter && !g_installed.exchange(true)) {
        stack_t stack{};
        stack.ss_sp = g_altStack;
        stack.ss_size = sizeof g_altStack;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
        struct sigaction action{};
        action.sa_sigaction = Handler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int sig : kSignals)
            sigaction(sig, &action, nullptr);
        std::set_terminate(Terminate);
    }
    return previous;
}

UINT SetErrorMode(UINT mode)
{
    static std::atomic<UINT> current{0};
    return current.exchange(mode);
}

const char* GetFaultReason(const EXCEPTION_POINTERS* p)
{
    CSafeText t(g_reason, sizeof g_reason);
    if (!p) {
        t.Append("unknown fault");
        return g_reason;
    }
    t.Append(SignalName(p->nSignal));
    t.Append(" (");
    t.Append(CodeName(p->nSignal, p->pInfo ? p->pInfo->si_code : 0));
    t.Append(")");
    // An abort has no fault address: in siginfo_t that space holds the sender's ids for such a
    // signal.
    if (p->pInfo && p->nSignal != SIGABRT) {
        t.Append(" at 0x");
        t.AppendHex(reinterpret_cast<unsigned long long>(p->pInfo->si_addr), 16);
    }
    t.Append(" in thread ");
    t.AppendDecimal(static_cast<long long>(gettid()));
    return g_reason;
}

const char* GetRegisterString(const EXCEPTION_POINTERS* p)
{
    CSafeText t(g_registers, sizeof g_registers);
    if (!p || !p->pContext) {
        t.Append("(no registers)");
        return g_registers;
    }
    const auto* uc = static_cast<const ucontext_t*>(p->pContext);
#if defined(__x86_64__)
    static const struct {
        const char* name;
        int index;
    } regs[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX}, {"RSI", REG_RSI},
                {"RDI", REG_RDI}, {"RBP", REG_RBP}, {"RSP", REG_RSP}, {"R8 ", REG_R8},  {"R9 ", REG_R9},
                {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13}, {"R14", REG_R14},
                {"R15", REG_R15}, {"RIP", REG_RIP}, {"EFL", REG_EFL}};
    int i = 0;
    // Three registers to a row; the 18 entries make six full rows, so the text ends with a line
    // break.
    for (const auto& r : regs) {
        t.Append(r.name);
        t.Append("=");
        t.AppendHex(static_cast<unsigned long long>(uc->uc_mcontext.gregs[r.index]), 16);
        t.Append(++i % 3 == 0 ? "\n" : "  ");
    }
#elif defined(__aarch64__)
    // X30 is the 31st register and starts a new row, which SP and PC below complete.
    for (int i = 0; i < 31; ++i) {
        t.Append("X");
        t.AppendDecimal(i, 2);
        t.Append("=");
        t.AppendHex(uc->uc_mcontext.regs[i], 16);
        t.Append((i + 1) % 3 == 0 ? "\n" : "  ");
    }
    t.Append("SP=");
    t.AppendHex(uc->uc_mcontext.sp, 16);
    t.Append("  PC=");
    t.AppendHex(uc->uc_mcontext.pc, 16);
    t.Append("\n");
#else
    (void)uc;
    t.Append("(registers not available on this processor)");
#endif
    return g_registers;
}

UINT RegisterWindowMessageA(LPCSTR name)
{
    if (!name || !*name)
        return 0;
    // FNV-1a over the name without regard to case: every process of the
    // suite gets the same number without asking a shared table.
    std::uint32_t h = 2166136261u;
    for (const char* p = name; *p; ++p) {
        h ^= static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*p)));
        h *= 16777619u;
    }
    // The remainder lies in 0..0x3FFF, so the result stays in 0xC000..0xFFFF, the range Windows
    // uses for registered messages, and can't be mistaken for the 0 of an empty name.
    return 0xC000u + (h % 0x4000u);
}

} // namespace win
