#pragma once

// Integer handles for the layer's kernel objects (named mutexes, and whatever
// later layers hand out as HANDLE). CloseHandle is the one closer for all of
// them: it drops the table's reference, and the object's destructor releases
// what it holds.

#include "WinTypes.h"

#include <memory>

namespace win::internal {

class CKernelObject {
public:
    virtual ~CKernelObject() = default;
};

// A new handle for the object; never 0 and never INVALID_HANDLE_VALUE.
HANDLE InsertHandle(std::shared_ptr<CKernelObject> object);

// The object behind a handle, or null for a handle that is not open.
std::shared_ptr<CKernelObject> LookupHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

// Takes the object out of the table; null when the handle was not open.
std::shared_ptr<CKernelObject> RemoveHandle(HANDLE handle);

} // namespace win::internal
