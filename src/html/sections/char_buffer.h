#pragma once
// TCharBuffer: the characters of a paragraph, stored as compactly as they allow. While every
// character is at most U+00FF (Western text, the placeholders, the no-break space) each takes
// one byte; the first character past U+00FF widens the whole buffer to one char32_t each.
// Readers ask for a character by index, or for a piece as one of the two forms (Narrow() tells
// which), so that measuring Latin text walks bytes.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace html {

class TCharBuffer {
public:
    static constexpr std::size_t npos = std::u32string::npos;

    std::size_t size() const { return m_wide ? m_w.size() : m_n.size(); }
    bool empty() const { return size() == 0; }
    // Every character is at most U+00FF, one byte each.
    bool Narrow() const { return !m_wide; }

    char32_t operator[](std::size_t i) const { return m_wide ? m_w[i] : char32_t(static_cast<unsigned char>(m_n[i])); }

    // N characters from Pos as bytes (Narrow() only) or as characters (wide only).
    std::string_view NarrowPiece(std::size_t Pos, std::size_t N) const { return std::string_view(m_n).substr(Pos, N); }
    std::u32string_view WidePiece(std::size_t Pos, std::size_t N) const { return std::u32string_view(m_w).substr(Pos, N); }

    void append(std::u32string_view S)
    {
        if (!m_wide) {
            const bool fits = std::all_of(S.begin(), S.end(), [](char32_t c) { return c <= 0xFF; });
            if (fits) {
                m_n.reserve(m_n.size() + S.size());
                for (char32_t c : S)
                    m_n.push_back(char(static_cast<unsigned char>(c)));
                return;
            }
            widen();
        }
        m_w.append(S);
    }
    TCharBuffer& operator+=(std::u32string_view S)
    {
        append(S);
        return *this;
    }

    // Gives back the room the building left over.
    void shrink_to_fit()
    {
        m_n.shrink_to_fit();
        m_w.shrink_to_fit();
    }

    std::u32string substr(std::size_t Pos = 0, std::size_t N = npos) const
    {
        Pos = std::min(Pos, size());
        N = std::min(N, size() - Pos);
        if (m_wide)
            return m_w.substr(Pos, N);
        std::u32string out;
        out.reserve(N);
        for (std::size_t i = Pos; i < Pos + N; ++i)
            out.push_back(char32_t(static_cast<unsigned char>(m_n[i])));
        return out;
    }

    std::size_t find(std::u32string_view Needle, std::size_t From = 0) const
    {
        const std::size_t n = size();
        if (Needle.size() > n)
            return npos;
        for (std::size_t at = From; at + Needle.size() <= n; ++at) {
            std::size_t k = 0;
            while (k < Needle.size() && (*this)[at + k] == Needle[k])
                ++k;
            if (k == Needle.size())
                return at;
        }
        return npos;
    }
    std::size_t find(char32_t C, std::size_t From = 0) const { return find(std::u32string_view(&C, 1), From); }

    class const_iterator {
    public:
        const_iterator(const TCharBuffer* B, std::size_t I) : m_b(B), m_i(I) {}
        char32_t operator*() const { return (*m_b)[m_i]; }
        const_iterator& operator++()
        {
            ++m_i;
            return *this;
        }
        bool operator!=(const const_iterator& O) const { return m_i != O.m_i; }
        bool operator==(const const_iterator& O) const { return m_i == O.m_i; }

    private:
        const TCharBuffer* m_b;
        std::size_t m_i;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

private:
    void widen()
    {
        m_w.reserve(m_n.size() + 16);
        for (char c : m_n)
            m_w.push_back(char32_t(static_cast<unsigned char>(c)));
        m_n.clear();
        m_n.shrink_to_fit();
        m_wide = true;
    }

    bool m_wide = false;
    std::string m_n;
    std::u32string m_w;
};

} // namespace html
