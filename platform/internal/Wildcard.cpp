/*
 * Matches a name in two steps: the pattern is turned into tokens whose meaning already depends on
 * the following character, then a recursive matcher walks tokens and name together. Match answers
 * from a table of results per token index and name position, and calls Compute for pairs not yet
 * known. Compute settles one token and goes back through Match for the rest.
 */
#include "Wildcard.h"

#include <vector>

namespace win::internal {

namespace {

// The pattern after Windows' translation of the DOS wildcards.
enum class Tok { Literal, Star, DosStar, DosQm, DosDot };

struct tagTOKEN {
    Tok kind;
    char c;
};

// One character of lookahead picks the kind: "*.*" becomes DosStar, DosDot, Star, while "a.txt"
// stays all literals. A final '.' is found by its index, since next is then just '\0'.
std::vector<tagTOKEN> Translate(std::string_view pattern)
{
    std::vector<tagTOKEN> toks;
    toks.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (c == '?')
            toks.push_back({Tok::DosQm, c});
        else if (c == '*')
            toks.push_back({next == '.' ? Tok::DosStar : Tok::Star, c});
        else if (c == '.' && (next == '?' || next == '*' || i + 1 == pattern.size()))
            toks.push_back({Tok::DosDot, c});
        else
            toks.push_back({Tok::Literal, c});
    }
    return toks;
}

class CMatcher {
public:
    // The table has an extra row and column for the two end positions: 3 tokens and a 6-character
    // name need 4 * 7 = 28 cells. The tokens are held by reference and must outlive the matcher.
    CMatcher(const std::vector<tagTOKEN>& toks, std::string_view name)
        : m_toks(toks), m_name(name), m_memo((toks.size() + 1) * (name.size() + 1), 0)
    {
        m_nLastDot = name.rfind('.');
    }

    bool Match(size_t p, size_t n)
    {
        // 0 unknown, 1 no, 2 yes: keeps "*a*a*a..." against long names linear.
        char& memo = m_memo[p * (m_name.size() + 1) + n];
        if (memo)
            return memo == 2;
        bool result = Compute(p, n);
        memo = result ? 2 : 1;
        return result;
    }

private:
    // Each recursive call moves to a later token, so the recursion ends even when no character of
    // the name is consumed.
    bool Compute(size_t p, size_t n)
    {
        if (p == m_toks.size())
            return n == m_name.size();
        const tagTOKEN& t = m_toks[p];
        switch (t.kind) {
        case Tok::Literal:
            return n < m_name.size() && AsciiLower(m_name[n]) == AsciiLower(t.c) && Match(p + 1, n + 1);
        case Tok::Star:
            for (size_t k = n; k <= m_name.size(); ++k) {
                if (Match(p + 1, k))
                    return true;
            }
            return false;
        case Tok::DosStar: {
            // Consumes characters but never the name's final dot.
            size_t limit = m_name.size();
            // The limit itself is a valid stop, leaving the dot to the next token: "*.txt" on
            // "a.b.txt" can stop at index 3, the last dot. Once n is past that dot, the star may
            // run to the end.
            if (m_nLastDot != std::string_view::npos && m_nLastDot >= n)
                limit = m_nLastDot;
            for (size_t k = n; k <= limit; ++k) {
                if (Match(p + 1, k))
                    return true;
            }
            return false;
        }
        case Tok::DosQm:
            if (n == m_name.size() || m_name[n] == '.') {
                size_t q = p;
                while (q < m_toks.size() && m_toks[q].kind == Tok::DosQm)
                    ++q;
                return Match(q, n);
            }
            return Match(p + 1, n + 1);
        case Tok::DosDot:
            if (n == m_name.size())
                return Match(p + 1, n);
            return m_name[n] == '.' && Match(p + 1, n + 1);
        }
        return false;
    }

    const std::vector<tagTOKEN>& m_toks;
    std::string_view m_name;
    std::vector<char> m_memo;
    size_t m_nLastDot;
};

} // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name)
{
    std::vector<tagTOKEN> toks = Translate(pattern);
    CMatcher matcher(toks, name);
    return matcher.Match(0, 0);
}

} // namespace win::internal
