/*
 * Keeps the message that what() returns, valid while the exception lives.
 */
#include "Exception.h"

Exception::Exception(std::string strMessage)
    : m_strMessage(std::move(strMessage))
{
}

const char* Exception::what() const noexcept
{
    return m_strMessage.c_str();
}
