/*
 * Runs the base class's chunk loop in the deciphering direction; SetPassword must supply the key
 * first.
 */
#include "CryptDecoder.h"

CryptDecoder::CryptDecoder(const Params& params)
    : DefaultCrypto(params)
{
}

void CryptDecoder::SetPassword(const char* pszPassword)
{
    DeriveKeyFromPassword(pszPassword);
}

void CryptDecoder::processBlock(const unsigned char* pData, int nLength)
{
    ProcessChunks(pData, nLength, false);
}
