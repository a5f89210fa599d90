#pragma once
// The key stream archive texts are scrambled with. It is derived from the contact's user name
// alone, so the same call both scrambles and restores a text.

#include <cstddef>
#include <string>
#include <string_view>

namespace conversations {

// The first length bytes of the key stream of contact.
//
// The name is stretched to at least length characters by threading copies of it into itself:
// row by row, its characters are inserted from the front, each row leaving one more character
// between two insertions than the row before (a position past the end appends). Byte j of the
// stream is then byte j of the stretched name XOR the byte at the mirrored position. A name
// already as long as the text is used as it is. An empty name gives a stream of zero bytes.
std::string ArchiveKeyStream(std::string_view contact, std::size_t length);

// XORs text with the key stream of contact in place; applying it twice restores the text.
void ScrambleArchiveText(std::string_view contact, std::string& text);
// XORs text in place with stream, which is at least as long.
void XorWithKeyStream(std::string& text, std::string_view stream);

} // namespace conversations
