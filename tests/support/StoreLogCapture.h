#pragma once

// For tests of areas that link the settings store.

#include "StoreLog.h"

#include <string>
#include <string_view>
#include <vector>

namespace testsupport {

// Collects the store's log reports for the lifetime of the object.
class CStoreLogCapture {
public:
    CStoreLogCapture()
    {
        m_previous = storelog::SetSink([this](std::string_view message) { m_reports.emplace_back(message); });
    }
    ~CStoreLogCapture() { storelog::SetSink(std::move(m_previous)); }
    CStoreLogCapture(const CStoreLogCapture&) = delete;
    CStoreLogCapture& operator=(const CStoreLogCapture&) = delete;

    const std::vector<std::string>& Reports() const { return m_reports; }

private:
    std::vector<std::string> m_reports;
    storelog::Sink m_previous;
};

} // namespace testsupport
