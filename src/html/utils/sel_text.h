#pragma once
// The two passes that collect the selected text of a document: SelTextCount counts the
// characters, SelTextBuf copies them into a buffer of the counted size.

#include <string>

namespace html {

class SelTextCount {
public:
    virtual ~SelTextCount() = default;
    // Adds count characters; the placeholders of form controls and images are skipped.
    virtual void AddText(const char* text, int count);
    // The number of characters collected.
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
