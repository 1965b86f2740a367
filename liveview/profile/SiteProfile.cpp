/*
 * Frees, zeroes, searches and fills the plain records of a profile. ClearProfile frees the site
 * array before it assigns a fresh record, because the assignment would overwrite the pointer to
 * it.
 */
#include "profile/SiteProfile.h"

#include <cstring>

void FreeProfileSites(SiteProfile* profile)
{
    if (!profile)
        return;
    delete[] profile->sites;
    profile->sites = nullptr;
}

void ClearProfile(SiteProfile* profile)
{
    if (!profile)
        return;
    FreeProfileSites(profile);
    *profile = SiteProfile{};
    // The zero state of the stored record, not the defaults a reader applies.
    profile->profileIndex = 0;
    profile->singleSiteIndex = 0;
    profile->general = GeneralBlock{};
    // GeneralBlock{} brings Split 4, Switching 1000, Caption 1 and LogSize 5, so these are zeroed
    // by hand.
    profile->general.Split = 0;
    profile->general.Switching = 0;
    profile->general.Caption = 0;
    profile->general.LogSize = 0;
    profile->OneSplit = 0;
    for (PositionRecord& p : profile->positions)
        p.siteIndex = 0;
}

int FindChannelEntry(const ChannelEntry* table, int n, int site, int camera)
{
    for (int i = 0; i < n; ++i)
        if (table[i].site == site && table[i].camera == camera && table[i].ready)
            return i;
    return -1;
}

void CopyField(char* field, std::size_t size, const char* text)
{
    if (!field || size == 0)
        return;
    std::size_t n = text ? std::strlen(text) : 0;
    // A 25-byte text in a 20-byte field gives n = 19; if text[19] continues a character, n moves
    // back to where that character starts.
    if (n > size - 1) {
        n = size - 1;
        // Back off to the start of a UTF-8 character that is cut.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n)
        std::memcpy(field, text, n);
    std::memset(field + n, 0, size - n);
}
