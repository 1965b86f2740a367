/*
 * Runs the base class's chunk loop in the enciphering direction; SetPassword must supply the key
 * first.
 */
#include "CryptEncoder.h"

CryptEncoder::CryptEncoder(const Params& params)
    : DefaultCrypto(params)
{
}

void CryptEncoder::SetPassword(const char* pszPassword)
{
    DeriveKeyFromPassword(pszPassword);
}

void CryptEncoder::processBlock(const unsigned char* pData, int nLength)
{
    ProcessChunks(pData, nLength, true);
}
