/*
 * Computes the expected sign-in digest from a password digest and a challenge with Qt's MD5 and
 * SHA-1.
 */
#include "support/sign_in_digest.h"

#include <cstdint>

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace testsupport {

std::string SignInDigest(const std::string& passwordDigest, const std::string& challenge)
{
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(challenge), QCryptographicHash::Md5).toHex();
    // The 32-character lowercase hex MD5 text is appended to the password digest before hashing.
    const QByteArray sha = QCryptographicHash::hash(QByteArray::fromStdString(passwordDigest) + md5, QCryptographicHash::Sha1);
    std::string text;
    for (int w = 0; w < 5; ++w) {
        std::uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | static_cast<std::uint8_t>(sha[w * 4 + b]);
        // Leading zeros drop, e.g. 0x00ab12cd gives "ab12cd", so the result can be under 40
        // characters.
        text += QString::number(word, 16).toStdString();
    }
    return text;
}

} // namespace testsupport
