/*
 * Keeps a process-wide map from integer handles to shared objects, with insertion, lookup and
 * removal serialized by one mutex. A lookup hands back its own reference, so an object that
 * another thread removes meanwhile lives on until that caller lets go.
 */
#include "KernelObject.h"

#include <map>
#include <mutex>

namespace win::internal {

namespace {

struct tagHANDLETABLE {
    std::mutex mutex;
    std::map<HANDLE, std::shared_ptr<CKernelObject>> objects;
    HANDLE hNext = 4;
};

tagHANDLETABLE& Table()
{
    static tagHANDLETABLE table;
    return table;
}

} // namespace

HANDLE InsertHandle(std::shared_ptr<CKernelObject> object)
{
    if (!object)
        return 0;
    tagHANDLETABLE& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    // Multiples of four, as Windows hands them out; values are not reused
    // until the counter wraps, so a stale handle rarely names a new object.
    for (;;) {
        HANDLE h = table.hNext;
        // Once 0x7FFFFFF0 has been tried the counter restarts at 4, so 0 is never handed out;
        // after that the search steps over values that are still open.
        table.hNext = (table.hNext >= 0x7FFFFFF0) ? 4 : table.hNext + 4;
        if (table.objects.find(h) == table.objects.end()) {
            table.objects.emplace(h, std::move(object));
            return h;
        }
    }
}

std::shared_ptr<CKernelObject> LookupHandle(HANDLE handle)
{
    tagHANDLETABLE& table = Table();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto it = table.objects.find(handle);
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<CKernelObject> RemoveHandle(HANDLE handle)
{
    // Leaves the map under the lock but is released by the caller, so a destructor that uses the
    // handle table does not meet a mutex already held.
    std::shared_ptr<CKernelObject> object;
    tagHANDLETABLE& table = Table();
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto it = table.objects.find(handle);
        if (it == table.objects.end())
            return nullptr;
        object = std::move(it->second);
        table.objects.erase(it);
    }
    return object;
}

} // namespace win::internal
