#include "html/utils/sel_text.h"

namespace html {

namespace {
bool isPlaceholder(char c) { return c == '\x02' || c == '\x04'; }
} // namespace

void SelTextCount::AddText(const char* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (!isPlaceholder(text[i]))
            ++Leng;
}

int SelTextCount::Terminate() { return Leng; }

SelTextBuf::SelTextBuf(char* buffer, int size) : m_buffer(buffer), m_size(size)
{
    if (m_buffer && m_size > 0)
        m_buffer[0] = '\0';
}

void SelTextBuf::AddText(const char* text, int count)
{
    if (!m_buffer)
        return;
    for (int i = 0; i < count && Leng < m_size - 1; ++i) {
        const char c = text[i];
        if (isPlaceholder(c))
            continue;
        m_buffer[Leng++] = (static_cast<unsigned char>(c) == 160) ? ' ' : c;
    }
}

int SelTextBuf::Terminate()
{
    if (m_buffer && m_size > 0)
        m_buffer[Leng < m_size ? Leng : m_size - 1] = '\0';
    return Leng + 1;
}

} // namespace html
