#pragma once
// File names of documents and their links on this system: full paths with "/" separators,
// and the parts of a META refresh.

#include <string>

namespace html {

// A local file name as a full path; a name ending in a separator keeps it ("\" counts as "/").
std::string ExpandFileName(const std::string& Name);
// The folder part of a file name, with its trailing separator ("" when there is none).
std::string FolderOf(const std::string& Name);
// "name#dest" split at its first "#" (the destination without the "#", at most MaxDest
// characters).
void SplitReference(const std::string& Reference, std::string& Name, std::string& Dest, std::size_t MaxDest = 255);
// The delay and URL of a refresh: the integer before the first ";" (-1 when it is not one;
// 0 counts as 1) and the text after the first "url=" in any case.
void ParseMetaRefresh(const std::string& Content, int& Delay, std::string& Url);

} // namespace html
