#pragma once
// The two passes that collect the selected text of a document (UTF-8): SelTextCount counts the
// bytes, SelTextBuf copies them into a buffer of the counted size.

#include <string>

namespace html {

class SelTextCount {
public:
    virtual ~SelTextCount() = default;
    // Adds count bytes of UTF-8; the placeholders of form controls and images are skipped.
    virtual void AddText(const char* text, int count);
    // The number of bytes collected.
    virtual int Terminate();

protected:
    int Leng = 0;
};

class SelTextBuf : public SelTextCount {
public:
    // Copies into buffer while the length is below size - 1.
    SelTextBuf(char* buffer, int size);
    void AddText(const char* text, int count) override;
    // Writes the terminating zero; returns the length plus one.
    int Terminate() override;

private:
    char* m_buffer;
    int m_size;
};

} // namespace html
