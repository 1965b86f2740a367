/*
 * Opens the default key container, creating it if needed, then fetches or generates its signature
 * and exchange key pairs. All of this happens in the constructor, which keeps the handles in the
 * base class's members so that the base destructor frees them. If a step throws, the base part is
 * already constructed and its destructor still releases what was opened.
 */
#include "KeyGenerator.h"

#include "System.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <vector>

namespace {

// Blocks in a modal box until the user closes it, or prints and returns at once when no box can be
// shown.
void ShowInformation(const char* pszText, const char* pszCaption)
{
    // A box needs the GUI thread of a widget application; elsewhere the note goes to the error stream.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s: %s\n", pszCaption, pszText);
        return;
    }
    QMessageBox box(QMessageBox::Information, QString::fromUtf8(pszCaption), QString::fromUtf8(pszText),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

KeyGenerator::KeyGenerator()
    : DefaultCrypto(Params {win::CALG_RC4, 1}, false)
{
    // The base class opens no context here: the default container may not
    // exist yet, and creating it is what this class is for.
    if (!win::CryptAcquireContextA(&m_hProv, nullptr, win::MS_DEF_PROV_A, win::PROV_RSA_FULL, 0)) {
        m_hProv = 0;
        // Only a missing key set leads to creation; another error is reported, as a new container
        // would not cure it.
        if (win::GetLastError() != win::NTE_BAD_KEYSET)
            throw CryptoException("CryptAcquireContext", win::GetLastError());
        if (!win::CryptAcquireContextA(&m_hProv, nullptr, win::MS_DEF_PROV_A, win::PROV_RSA_FULL,
                                       win::CRYPT_NEWKEYSET)) {
            m_hProv = 0;
            throw CryptoException("CryptAcquireContext", win::GetLastError());
        }
    }

    // The first call asks just for the length of the name, the second fetches it. The extra zero
    // byte guarantees a terminated string.
    win::DWORD dwLength = 0;
    if (!win::CryptGetProvParam(m_hProv, win::PP_CONTAINER, nullptr, &dwLength, 0))
        throw CryptoException("CryptGetProvParam", win::GetLastError());
    std::vector<win::BYTE> name(dwLength + 1, 0);
    if (!win::CryptGetProvParam(m_hProv, win::PP_CONTAINER, name.data(), &dwLength, 0))
        throw CryptoException("CryptGetProvParam", win::GetLastError());
    m_strContainer = reinterpret_cast<const char*>(name.data());

    // The signature pair takes m_hKey, the member that holds the session key in the ciphers.
    if (!win::CryptGetUserKey(m_hProv, win::AT_SIGNATURE, &m_hKey)) {
        m_hKey = 0;
        // Only NTE_NO_KEY means the pair is absent and may be generated; the exchange pair below
        // follows the same rule.
        if (win::GetLastError() != win::NTE_NO_KEY)
            throw CryptoException("CryptGetUserKey\n", win::GetLastError());
        if (!win::CryptGenKey(m_hProv, win::AT_SIGNATURE, 0, &m_hKey)) {
            m_hKey = 0;
            throw CryptoException("CryptGenKey(,,,AT_SIGNATURE,)", win::GetLastError());
        }
    }

    if (!win::CryptGetUserKey(m_hProv, win::AT_KEYEXCHANGE, &m_hExchangeKey)) {
        m_hExchangeKey = 0;
        if (win::GetLastError() != win::NTE_NO_KEY)
            throw CryptoException("An error other than NTE_NO_KEY occurred.\n", win::GetLastError());
        if (!win::CryptGenKey(m_hProv, win::AT_KEYEXCHANGE, 0, &m_hExchangeKey)) {
            m_hExchangeKey = 0;
            throw CryptoException("Error occurred attempting to create an exchange key.\r\n", win::GetLastError());
        }
    }
}

void KeyGenerator::processBlock(const unsigned char*, int)
{
    ShowInformation("processBlock()은 class KeySetGenerator 함수가 아닙니다.", "KeyGenerator::processBlock()");
}
