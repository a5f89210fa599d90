/*
 * Collects selected text in two passes that share Leng. SelTextCount counts the UTF-8 bytes that
 * are not placeholders. SelTextBuf, given the counted size, copies those bytes into a caller's
 * buffer and stops before a character that would not fit.
 */
#include "html/utils/sel_text.h"

#include "html/utils/placeholders.h"
#include "platform/text.h"

namespace html {

void SelTextCount::AddText(const char* text, int count)
{
    for (int i = 0; i < count; ++i)
        if (!IsPlaceholderChar(static_cast<unsigned char>(text[i])))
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
        if (IsPlaceholderChar(static_cast<unsigned char>(c)))
            continue;
        // A character that does not fit whole is not begun.
        const auto u = static_cast<unsigned char>(c);
        // Example: with 2 bytes left, a 3-byte lead byte shrinks m_size, which ends this call and
        // every later AddText, so no partial character is written.
        if (u >= 0xC0 && Leng + int(platform::Utf8SequenceLength(u)) > m_size - 1) {
            m_size = Leng + 1;
            break;
        }
        m_buffer[Leng++] = c;
    }
}

int SelTextBuf::Terminate()
{
    if (m_buffer && m_size > 0)
        m_buffer[Leng < m_size ? Leng : m_size - 1] = '\0';
    return Leng + 1;
}

} // namespace html
