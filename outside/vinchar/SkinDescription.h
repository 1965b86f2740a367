#pragma once

// One loaded skin: the parsed description and, once initialised, its pictures.
// Immutable after loading except for the pictures, which InitSkin fills in
// under the library's write lock.

#include "WinTypes.h"

#include <QImage>

#include <map>
#include <memory>
#include <string>
#include <vector>

struct tagSKINITEM {
    bool bHasRect = false;
    win::RECT rcItem{};
    std::map<int, win::RECT> states;  // node addresses stay put: handed out
    bool bHasTextColor = false;
    bool bHasBackColor = false;
    win::COLORREF crText = 0x000000;
    win::COLORREF crBack = 0xFFFFFF;
    bool bHasFont = false;
    win::LOGFONTA font{};
    std::vector<int> values;
    int nEntry = 0;
    // Set 0 only: the page sections (1..) the item belongs to; empty means
    // every section. Vinchar_GetItem of a section item chooses the section.
    std::vector<int> sections;
};

struct tagSKINENTRY {
    int nEnabled = 1;
    int nKind = 0;
    bool bHasCommand = false;
    std::string strCommand;
};

struct tagSKINCOMMON {
    std::string strFile;
    std::map<int, win::RECT> parts;
    QImage image;
};

class CSkinDescription {
public:
    // Parses the description; null with a message in `error` when it cannot.
    static std::unique_ptr<CSkinDescription> Load(const std::string& ini, std::string* error);
    // Loads the pictures of both sets and every control kind; false with a
    // message when one fails or none is named.
    bool LoadPictures(std::string* error);
    void SetPicture(int set, const std::string& file);

    const tagSKINITEM* FindItem(int id, int set) const;
    const tagSKINENTRY* FindEntry(int entry) const;
    const std::string* FindText(int id, int set) const;
    const tagSKINCOMMON* FindCommon(int kind) const;
    const QImage* Picture(int set) const;

    // The section buttons of set 1 and their section numbers.
    static int SectionOfButton(int id);

    int m_nFormat = 1;
    int m_nLayout = 1;
    int m_nFramed = 0;
    int m_nSingleEntry = 0;

private:
    std::string Resolve(const std::string& file) const;

    std::string m_strIni;
    std::string m_strFolder;
    std::map<int, tagSKINITEM> m_items[2];
    std::map<int, tagSKINENTRY> m_entries;
    std::map<int, std::string> m_texts;
    std::map<int, std::string> m_setTexts[2];
    std::map<int, tagSKINCOMMON> m_common;
    std::string m_strPicture[2];
    QImage m_imgPicture[2];
};
