#include "html/utils/sel_text.h"

#include "html/utils/placeholders.h"

namespace html {

void SelTextCount::AddText(const char* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (!IsPlaceholderChar(text[i]))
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
        if (IsPlaceholderChar(c))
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
