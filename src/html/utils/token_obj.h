#pragma once
// The parser's text token: characters with the source position of each one.

#include <string>
#include <vector>

namespace html {

class TokenObj {
public:
    TokenObj();

    std::string S;      // the characters
    std::vector<int> I; // I[k] is the source position of S[k]

    void AddChar(char c, int position);
    // Empties S; the position buffer keeps its capacity.
    void Clear();
    // Appends another token's characters and positions.
    void AddToken(const TokenObj& other);
    int Leng() const { return int(S.size()); }
};

} // namespace html
