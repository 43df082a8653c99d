// SPDX-FileCopyrightText: 2026-2027 Cars developers
// SPDX-License-Identifier: MIT
#include "allocationfaults.h"

#include "base/exceptions.h"
#include "base/memorybudget_p.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>
#include <unwind.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <set>
#include <thread>

// Replaces the global operator new and delete, and hooks memorybudget, so that one chosen request
// for memory can be made to fail. arm() notes which code is ours or Qt's, prepares an exception of
// each kind and resets the shared state. Counted points on the armed thread then go by until the
// k-th; from there the stack is searched at each, and the first whose exception our code would
// catch fails. Its frames are kept for failedStack(), and later points pass. The thread's inside
// flag keeps the hook's own allocations from re-entering it.
extern "C" _Unwind_Reason_Code __gxx_personality_v0(int, _Unwind_Action, _Unwind_Exception_Class,
                                                    _Unwind_Exception *, _Unwind_Context *);

namespace allocationfaults {
namespace {

enum class Module { Ours, Qt, Other };

// One executable segment, half open: start belongs to it, end does not.
struct Range
{
    uintptr_t start, end;
    Module module;
};

// The loaded objects' code, found once: the program itself (ours), Qt's
// libraries and plugins, the rest. Qt Core has exception tables, but its
// state (a model's pending changes, a signal being delivered) is no more
// safe to unwind than Gui's: it counts as Qt.
Range ranges[512];
// Zero also tells arm() that the table has yet to be built.
int rangeCount = 0;

int noteObject(dl_phdr_info *info, size_t, void *)
{
    const char *name = info->dlpi_name ? info->dlpi_name : "";
    Module module = Module::Other;
    // The loader lists the main program with an empty name.
    if (!*name)
        module = Module::Ours;
    else if (std::strstr(name, "Qt6") || std::strstr(name, "/qt6/"))
        module = Module::Qt;
    // Segments past the 512th are left out, and moduleOf() then answers Other for their code.
    for (int i = 0; i < info->dlpi_phnum && rangeCount < 512; ++i) {
        const ElfW(Phdr) &h = info->dlpi_phdr[i];
        if (h.p_type == PT_LOAD && (h.p_flags & PF_X))
            ranges[rangeCount++] = {info->dlpi_addr + h.p_vaddr,
                                    info->dlpi_addr + h.p_vaddr + h.p_memsz, module};
    }
    // A nonzero value would end the loader's iteration early.
    return 0;
}

Module moduleOf(uintptr_t pc)
{
    for (int i = 0; i < rangeCount; ++i)
        if (pc >= ranges[i].start && pc < ranges[i].end)
            return ranges[i].module;
    return Module::Other;
}

struct State
{
    Counter counter = Counter::New;
    bool armed = false;
    std::thread::id thread;
    // The first count at which a failure may happen; the point that fails can lie further on.
    qint64 k = 0;
    qint64 count = 0;
    qint64 failedAt = 0;
    // Unlike the other counters, carried over from one arm() to the next.
    qint64 qtPoints = 0;
};

State state;
thread_local bool inside = false; // the hook's own work allocates nothing counted
// Exceptions of the two kinds, for the unwinder's search to match handlers.
std::exception_ptr badAlloc, outOfMemory;
// Where in our code Qt's points were made.
std::set<uintptr_t> *qtPlaceSet = nullptr;

// The stack of the point that failed.
uintptr_t failedFrames[64];
int failedDepth = 0;

// Keeps the innermost 64 frames and then stops the walk.
_Unwind_Reason_Code noteFrame(_Unwind_Context *context, void *)
{
    int beforeInstruction = 0;
    if (failedDepth == 64)
        return _URC_END_OF_STACK;
    failedFrames[failedDepth++] = _Unwind_GetIPInfo(context, &beforeInstruction);
    return _URC_NO_REASON;
}

struct Search
{
    _Unwind_Exception *exception;
    // The return address of the hooked function, where the stack that matters begins.
    uintptr_t caller;
    bool seenCaller = false;
    uintptr_t place = 0; // the innermost frame of ours from the caller on
    bool caughtByOurs = false;
};

// Plays the search phase of a throw for one frame, running no clean-up. The walk ends at the first
// handler found or at the first frame of Qt, whichever is nearer.
_Unwind_Reason_Code searchFrame(_Unwind_Context *context, void *arg)
{
    auto &search = *static_cast<Search *>(arg);
    int beforeInstruction = 0;
    const uintptr_t pc = _Unwind_GetIPInfo(context, &beforeInstruction);
    // The caller's own frame is not skipped: once it matches, it goes on to the checks below,
    // since it may hold the handler.
    if (!search.seenCaller) {
        // The hook's and operator new's own frames.
        search.seenCaller = pc == search.caller;
        if (!search.seenCaller)
            return _URC_NO_REASON;
    }
    const Module module = moduleOf(pc);
    if (module == Module::Ours && !search.place)
        search.place = pc;
    if (module == Module::Qt)
        return _URC_END_OF_STACK; // not caught before a frame of Qt
    // A frame without exception tables has no handler to offer, so the personality routine is
    // asked only where there are some.
    if (_Unwind_GetLanguageSpecificData(context) &&
        __gxx_personality_v0(1, _UA_SEARCH_PHASE, search.exception->exception_class,
                             search.exception, context) == _URC_HANDLER_FOUND) {
        // A handler in another library ends the search too, but does not count as ours.
        search.caughtByOurs = module == Module::Ours;
        return _URC_END_OF_STACK;
    }
    return _URC_NO_REASON;
}

// Relies on the C++ ABI's layout: the pointer holds the address of the thrown object, and the
// unwinder's header lies directly before that object.
_Unwind_Exception *headerOf(const std::exception_ptr &e)
{
    void *object = nullptr;
    static_assert(sizeof(e) == sizeof(object));
    std::memcpy(&object, &e, sizeof(object));
    return static_cast<_Unwind_Exception *>(object) - 1;
}

// Whether the counted point the code at `caller` reaches fails.
bool failsHere(Counter counter, uintptr_t caller)
{
    if (!state.armed || state.counter != counter || std::this_thread::get_id() != state.thread)
        return false;
    ++state.count;
    // Counting goes on after the failure, so disarm() gives the full number. With k = 3, if points
    // 3 and 4 would reach Qt and 5 would not, 5 fails: failedAt is 5 and qtPoints has grown by 2.
    if (state.failedAt || state.count < state.k)
        return false;
    Search search{headerOf(counter == Counter::New ? badAlloc : outOfMemory), caller};
    _Unwind_Backtrace(searchFrame, &search);
    if (search.caughtByOurs) {
        state.failedAt = state.count;
        failedDepth = 0;
        _Unwind_Backtrace(noteFrame, nullptr);
        return true;
    }
    ++state.qtPoints;
    if (search.place)
        qtPlaceSet->insert(search.place);
    return false;
}

// Looks only at the immediate caller: memory Qt asks for itself is not counted, while a request
// from our code below a frame of Qt is counted and left to the search.
bool allocationFails(uintptr_t caller)
{
    if (inside || moduleOf(caller) == Module::Qt)
        return false; // Qt's own
    inside = true;
    const bool fails = failsHere(Counter::New, caller);
    inside = false;
    return fails;
}

bool budgetFails()
{
    if (inside)
        return false;
    inside = true;
    // The return address must be taken in this function, as the search skips frames until it meets
    // exactly that address.
    const bool fails = failsHere(Counter::Budget, uintptr_t(__builtin_return_address(0)));
    inside = false;
    return fails;
}

} // namespace

void arm(Counter counter, qint64 k)
{
    // The setup below allocates, and must neither be counted nor fail.
    inside = true;
    if (!rangeCount)
        dl_iterate_phdr(noteObject, nullptr);
    if (!badAlloc) {
        badAlloc = std::make_exception_ptr(std::bad_alloc());
        outOfMemory = std::make_exception_ptr(EOutOfMemory());
        qtPlaceSet = new std::set<uintptr_t>;
        // The unwinder loads what it needs on its first walk.
        _Unwind_Backtrace([](_Unwind_Context *, void *) { return _URC_NO_REASON; }, nullptr);
        memorybudget::setFaultProbe(budgetFails);
    }
    // Set last, once the table and exceptions that failsHere() uses exist. The calling thread
    // becomes the one watched.
    state = {counter, true, std::this_thread::get_id(), k, 0, 0, state.qtPoints};
    inside = false;
}

// Leaves the results in place, to be read until the next arm().
qint64 disarm()
{
    state.armed = false;
    return state.count;
}

qint64 failedAt()
{
    return state.failedAt;
}

qint64 qtPoints()
{
    return state.qtPoints;
}

namespace {

// Falls back to the bare address in hexadecimal where no symbol is known; a name that does not
// demangle, such as a C function's, is given as it is.
QString nameOf(uintptr_t pc)
{
    Dl_info info{};
    QString name = QStringLiteral("0x%1").arg(pc, 0, 16);
    if (dladdr(reinterpret_cast<void *>(pc), &info) && info.dli_sname) {
        int status = 0;
        char *demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        name = QString::fromLocal8Bit(status == 0 ? demangled : info.dli_sname);
        std::free(demangled);
    }
    return name;
}

} // namespace

QStringList failedStack()
{
    QStringList names;
    for (int i = 0; i < failedDepth; ++i)
        if (moduleOf(failedFrames[i]) == Module::Ours) {
            const QString name = nameOf(failedFrames[i]);
            // Frames that say nothing about our code are dropped. The rest lose their parameters:
            // "A::b(int)" becomes "A::b", and a name without a parenthesis stays whole, since
            // left(-1) returns all of it.
            if (!name.startsWith(QLatin1String("std::")) && !name.startsWith(QLatin1String("0x")) &&
                !name.startsWith(QLatin1String("operator new")))
                names << name.left(name.indexOf(u'(')).left(80);
        }
    return names;
}

QStringList qtPlaces()
{
    QStringList places;
    if (!qtPlaceSet)
        return places;
    // Different addresses in one function give the same name, which is listed once.
    for (const uintptr_t pc : *qtPlaceSet) {
        const QString name = nameOf(pc);
        if (!places.contains(name))
            places << name;
    }
    return places;
}

} // namespace allocationfaults

// The replaced allocation functions.
namespace {

// Common body of the operators. A failure made on purpose comes before any real attempt and does
// not call the new-handler.
void *allocate(std::size_t size, std::size_t alignment, bool nothrow, void *caller)
{
    if (allocationfaults::allocationFails(uintptr_t(caller))) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like a lack of memory.
    size = size ? size : 1;
    for (;;) {
        // aligned_alloc is given a multiple of the alignment: 100 bytes at 64 become 163 / 64 * 64
        // = 128.
        void *p =
            alignment <= __STDCPP_DEFAULT_NEW_ALIGNMENT__
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
        if (p)
            return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            if (nothrow)
                return nullptr;
            throw std::bad_alloc();
        }
        // The handler is expected to free some memory, throw or end the program; if it returns,
        // the allocation is tried again.
        handler();
    }
}

} // namespace

// A macro, so that the address is taken in the operator itself and names the code that called it.
#define CALLER __builtin_return_address(0)
#define ALIGNED(a) static_cast<std::size_t>(a)
constexpr std::size_t Plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

void *operator new(std::size_t n)
{
    return allocate(n, Plain, false, CALLER);
}
void *operator new[](std::size_t n)
{
    return allocate(n, Plain, false, CALLER);
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept
{
    return allocate(n, Plain, true, CALLER);
}
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    return allocate(n, Plain, true, CALLER);
}
void *operator new(std::size_t n, std::align_val_t a)
{
    return allocate(n, ALIGNED(a), false, CALLER);
}
void *operator new[](std::size_t n, std::align_val_t a)
{
    return allocate(n, ALIGNED(a), false, CALLER);
}
void *operator new(std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return allocate(n, ALIGNED(a), true, CALLER);
}
void *operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t &) noexcept
{
    return allocate(n, ALIGNED(a), true, CALLER);
}

// Blocks from malloc and aligned_alloc are both released by free, so the forms below can ignore
// size and alignment.
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete[](void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
// The nothrow forms of delete are called when a constructor throws after a nothrow new.
void operator delete(void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}
void operator delete[](void *p, std::align_val_t, const std::nothrow_t &) noexcept
{
    std::free(p);
}
