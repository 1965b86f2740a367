#pragma once

// A stream coder: bytes are put in, the transformed output collects in the
// coder's queue, and the caller takes it out. Put and Flush may be called
// any number of times; Available and Get drain what is ready so far.

#include "ByteQueue.h"
#include "Exception.h"

#include <memory>

class Coder {
public:
    class CoderException : public Exception {
    public:
        using Exception::Exception;
    };

    // A queue handed in becomes the coder's own.
    explicit Coder(std::unique_ptr<ByteQueue> pQueue = nullptr);
    virtual ~Coder();

    Coder(const Coder&) = delete;
    Coder& operator=(const Coder&) = delete;

    // Discards the queued output.
    virtual void Clear();
    // The plain coder queues the bytes unchanged.
    virtual void Put(const unsigned char* pData, int nLength);
    virtual void Put(unsigned char byte);
    // End of input: codes whatever is pending.
    virtual void Flush();
    // Number of queued output bytes.
    virtual int Available() const;
    // Copies every queued byte into pBuffer, which the caller sizes with
    // Available(); removes them and returns their number.
    virtual int Get(unsigned char* pBuffer);

protected:
    // The derived coders' common checks of Put's arguments: a zero length
    // throws with "<szClass>::Put() -- 0 length received".
    static void CheckPut(const char* szClass, const unsigned char* pData, int nLength);

    std::unique_ptr<ByteQueue> m_pQueue;
};
