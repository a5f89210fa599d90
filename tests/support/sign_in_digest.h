#pragma once
// The sign-in digest worked out independently of the client's own digest code (through Qt's
// hashes), for tests that check the AUTH line.

#include <string>

namespace testsupport {

// SHA-1 of the password digest followed by the MD5 text of the challenge, written as its five
// state words in hexadecimal without leading zeros.
std::string SignInDigest(const std::string& passwordDigest, const std::string& challenge);

} // namespace testsupport
