#pragma once

// Base of the coder family's exceptions: a message text, shown to the user
// by whoever catches it.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    Exception() = default;
    explicit Exception(std::string strMessage);

    // The message, or an empty text when there is none.
    const std::string& GetMessage() const { return m_strMessage; }
    const char* what() const noexcept override;

protected:
    void SetMessage(std::string strMessage) { m_strMessage = std::move(strMessage); }

private:
    std::string m_strMessage;
};
