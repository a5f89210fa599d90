/*
 * Turns document names into full paths and splits link references and META refresh contents; apart
 * from the current folder used for relative names, all the work is on strings.
 */
#include "html/viewer/source_names.h"

#include <algorithm>

#include <QDir>

#include "html/utils/html_helpers.h"
#include "platform/text.h"

namespace html {

std::string ExpandFileName(const std::string& Name)
{
    if (Name.empty())
        return {};
    // cleanPath removes a trailing separator, so folder remembers it and it is appended again:
    // "docs\" becomes the current folder plus "/docs/".
    const std::string s = ReplaceChar('\\', '/', Name);
    const bool folder = s.back() == '/';
    QString path = platform::FromUtf8(s);
    if (QDir::isRelativePath(path))
        path = QDir::current().absoluteFilePath(path);
    std::string out = platform::ToUtf8(QDir::cleanPath(path));
    if (folder && (out.empty() || out.back() != '/'))
        out += '/';
    return out;
}

std::string FolderOf(const std::string& Name)
{
    const std::size_t slash = Name.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : Name.substr(0, slash + 1);
}

void SplitReference(const std::string& Reference, std::string& Name, std::string& Dest, std::size_t MaxDest)
{
    const std::size_t hash = Reference.find('#');
    if (hash == std::string::npos) {
        Name = Reference;
        Dest.clear();
        return;
    }
    Name = Reference.substr(0, hash);
    Dest = Reference.substr(hash + 1, MaxDest);
}

void ParseMetaRefresh(const std::string& Content, int& Delay, std::string& Url)
{
    const std::size_t semi = Content.find(';');
    const std::string number = platform::Trim(semi == std::string::npos ? Content : Content.substr(0, semi));
    Delay = -1;
    const std::size_t sign = !number.empty() && (number[0] == '-' || number[0] == '+') ? 1 : 0;
    // At most nine digits are allowed after an optional sign, so std::stoi cannot overflow. "5;
    // url=a.htm" gives 5 and "a.htm", while "x" gives -1.
    const bool digits = number.size() > sign && number.size() - sign <= 9 &&
                        std::all_of(number.begin() + std::ptrdiff_t(sign), number.end(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        Delay = std::stoi(number);
    if (Delay == 0)
        Delay = 1;
    Url.clear();
    // Only the search runs on the uppercased copy; the URL is cut from Content itself, so its case
    // is kept.
    const std::size_t at = platform::AsciiUpperCase(Content).find("URL=");
    if (at != std::string::npos)
        Url = Content.substr(at + 4);
}

} // namespace html
