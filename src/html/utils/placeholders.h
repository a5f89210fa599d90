#pragma once
// The codes that stand for objects in a paragraph's text: each form control and each image
// has one code in the text where it sits, a different one inside a no-break run; and the
// non-breaking space. Layout, hit tests and the selected text all decide by these tests.
// Paragraph text is Unicode (one char32_t per character); the codes are control characters
// no document text can bring in (the tokenizer drops them).

namespace html {

constexpr char32_t FmCtlChar = U'\x02';
constexpr char32_t ImgChar = U'\x04';
constexpr char32_t NbFmCtlChar = U'\x06';
constexpr char32_t NbImgChar = U'\x07';
constexpr char32_t NbSpaceChar = U'\xA0';
// What the tokenizer ends a run of blanks with while no-break is on (a byte of its text).
constexpr char NbBlankChar = '\x05';

// An image, in a no-break run or not.
constexpr bool IsImageChar(char32_t c) { return c == ImgChar || c == NbImgChar; }
// A form control, in a no-break run or not.
constexpr bool IsControlChar(char32_t c) { return c == FmCtlChar || c == NbFmCtlChar; }
// Any object: no character of the text a reader sees.
constexpr bool IsPlaceholderChar(char32_t c) { return IsImageChar(c) || IsControlChar(c); }

} // namespace html
