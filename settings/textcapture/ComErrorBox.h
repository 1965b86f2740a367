#pragma once

// While one lives, the connection wrapper's error reports go to a message
// box over the given window; the earlier receiver is put back after.

#include "SkinMessageBox.h"
#include "textdb/Ado.h"

class CComErrorBox {
public:
    explicit CComErrorBox(QWidget* owner)
        : m_previous(textdb::SetComErrorSink([owner](const std::string& text) { ShowMessageBox(owner, text.c_str()); }))
    {
    }
    ~CComErrorBox() { textdb::SetComErrorSink(m_previous); }
    CComErrorBox(const CComErrorBox&) = delete;
    CComErrorBox& operator=(const CComErrorBox&) = delete;

private:
    textdb::ComErrorSink m_previous;
};
