#pragma once

// A POS-text search condition as the smart search client builds it: up to
// three parts "1,text" (the text anywhere), "2,f" (field f present), "2,f,v"
// (field f equal to v) or "2,f,v1,v2" (field f within v1..v2, numerically
// when all three are numbers), each ended by '/'. Fields are numbered in the
// order of the recorder's field list ("1Amount,2Time,0Void,"); a line carries
// them as "Name=value" words. The grammar has no escapes, so it is read
// strictly: anything else is no condition at all.

#include <optional>
#include <string>
#include <vector>

class CPosCondition {
public:
    // False when the condition does not follow the grammar.
    bool Parse(const std::string& fieldList, const std::string& condition);
    bool Matches(const std::string& line) const;

private:
    struct tagPART {
        int nKind = 0; // 1 full text, 2 field
        std::string strText;
        std::string strField;
        std::vector<std::string> values;
    };
    std::vector<tagPART> m_parts;
};
