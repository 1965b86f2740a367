#pragma once

// The last chance of a faulting process: a filter that runs when any thread
// crashes (a bad access, bus error, illegal instruction, arithmetic fault,
// abort, or an exception nobody caught), and the texts that describe the
// fault. The filter runs on a signal handler's own stack: it may only use
// async-signal-safe calls (open, write, close, fork, execve ...), no
// allocation and no locks. After it returns the process ends by the signal's
// default action.

#include "WinTypes.h"

#include <csignal>

namespace win {

struct EXCEPTION_POINTERS {
    int nSignal = 0;
    const siginfo_t* pInfo = nullptr;
    const void* pContext = nullptr; // the ucontext_t of the fault
};

using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* pointers);
inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr UINT SEM_NOGPFAULTERRORBOX = 0x0002;

// Installs the filter for every thread of the process (null removes it) and
// returns the previous one. An uncaught C++ exception aborts, which reaches
// the filter as SIGABRT.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

// Kept for the callers' sake: there is no system error box to turn off.
UINT SetErrorMode(UINT mode);

// The fault in words ("SIGSEGV (address not mapped) at 0x0000000000000010")
// and the registers of the faulting thread. Both write into static buffers
// (valid until the next call) and are async-signal-safe.
const char* GetFaultReason(const EXCEPTION_POINTERS* pointers);
const char* GetRegisterString(const EXCEPTION_POINTERS* pointers);

// One message number per name, the same in every process of the suite
// (0xC000..0xFFFF); 0 for an empty name.
UINT RegisterWindowMessageA(LPCSTR name);

// Async-signal-safe text building into a fixed buffer: appends and always
// keeps the buffer terminated; returns the new length.
struct CSafeText {
    char* pBuffer;
    std::size_t nSize;
    std::size_t nLength = 0;
    CSafeText(char* buffer, std::size_t size) : pBuffer(buffer), nSize(size)
    {
        if (size)
            buffer[0] = '\0';
    }
    void Append(const char* text);
    void AppendDecimal(long long value, int minDigits = 1);
    void AppendHex(unsigned long long value, int digits);
};

} // namespace win
