#pragma once
// The bytes that stand for objects in a paragraph's text: each form control and each image
// has one byte in the text where it sits, a different one inside a no-break run; and the
// non-breaking space. Layout, hit tests and the selected text all decide by these tests.

namespace html {

constexpr char FmCtlChar = '\x02';
constexpr char ImgChar = '\x04';
constexpr char NbFmCtlChar = '\x06';
constexpr char NbImgChar = '\x07';
constexpr char NbSpaceChar = '\xA0';
// What the tokenizer ends a run of blanks with while no-break is on.
constexpr char NbBlankChar = '\x05';

// An image, in a no-break run or not.
constexpr bool IsImageChar(char c) { return c == ImgChar || c == NbImgChar; }
// A form control, in a no-break run or not.
constexpr bool IsControlChar(char c) { return c == FmCtlChar || c == NbFmCtlChar; }
// Any object: no character of the text a reader sees.
constexpr bool IsPlaceholderChar(char c) { return IsImageChar(c) || IsControlChar(c); }

} // namespace html
