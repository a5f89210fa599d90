/*
 * Reads a skin script into entries: Parse loads the lines, drops "//" comments, checks each code
 * line for ";", joins the trimmed code into one text and splits it into statements. makeEntry
 * turns each statement into a name and either one value or ordered key/value pairs. The accessors
 * look entries up by index and keys by exact match, and Count stays zero until a Parse succeeds.
 */
#include "core/skin/conf_file.h"

#include <utility>

#include "platform/text.h"
#include "platform/convert.h"
#include "platform/exception.h"

namespace core {

platform::StringList SplitString(std::string_view text, std::string_view separator)
{
    platform::StringList pieces;
    // A do-while, so even an empty text yields one piece; "a;b;" gives "a" and "b", because the
    // loop ends once the text after the last separator is empty.
    do {
        // An empty separator would match at position 0 forever, so it is treated as absent and the
        // whole text becomes one piece.
        const std::size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
        if (at == std::string_view::npos) {
            pieces.add(std::string(text));
            break;
        }
        pieces.add(std::string(text.substr(0, at)));
        text.remove_prefix(at + separator.size());
    } while (!text.empty());
    return pieces;
}

TConfFile::TConfFile(QString fileName) : m_fileName(std::move(fileName)) {}

namespace {

// "key value" (or "name value"): the text before the first blank and the text after it; no
// blank gives an empty first part and the whole text as the value.
std::pair<std::string, std::string> splitAtBlank(const std::string& part)
{
    const std::size_t blank = part.find(' ');
    if (blank == std::string::npos)
        return {std::string(), part};
    return {part.substr(0, blank), part.substr(blank + 1)};
}

} // namespace

TConfFile::Entry TConfFile::makeEntry(const std::string& statement)
{
    Entry e;
    if (statement.find("::") == std::string::npos) {
        auto [name, value] = splitAtBlank(statement);
        e.Name = std::move(name);
        e.Value = std::move(value);
        return e;
    }
    // E.g. "defined::name Logo::bitmap a.jpg" gives Name "defined", keys "name" and "bitmap", and
    // values "Logo" and "a.jpg".
    const platform::StringList parts = SplitString(statement, "::");
    e.Name = parts.at(0);
    for (int i = 1; i < parts.count(); ++i) {
        auto [key, value] = splitAtBlank(parts.at(i));
        e.Keys.push_back(std::move(key));
        e.Values.push_back(std::move(value));
    }
    return e;
}

platform::StringList TConfFile::Parse()
{
    platform::StringList errors;
    platform::StringList lines;
    lines.loadFromFile(m_fileName);
    std::string script;
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines.at(i);
        // Cuts at the first "//" anywhere in the line, even one inside a value.
        const std::string code = line.substr(0, line.find("//"));
        if (code.empty())
            continue;
        if (code.find(';') == std::string::npos) {
            errors.add("Parse error on line " + std::to_string(i + 1) + ": uncommnted code must end with a ';'");
            continue;
        }
        // Trimmed pieces are joined with nothing between them, so a statement may run over several
        // lines and only ";" separates statements.
        script += platform::Trim(code);
    }
    // Entries are cleared before the error check, so a failed Parse leaves none from an earlier
    // run.
    m_entries.clear();
    if (!errors.empty())
        return errors;
    for (const std::string& statement : SplitString(script, ";"))
        m_entries.push_back(makeEntry(statement));
    return errors;
}

const TConfFile::Entry& TConfFile::entry(int index) const
{
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return m_entries[std::size_t(index)];
}

const std::string& TConfFile::EntryName(int index) const
{
    return entry(index).Name;
}

const std::string& TConfFile::EntryValue(int index) const
{
    return entry(index).Value;
}

platform::StringList TConfFile::EntryKeys(int index) const
{
    return platform::StringList(entry(index).Keys);
}

void TConfFile::ValueOf(int index, std::string_view key, std::string& value) const
{
    const Entry& e = entry(index);
    for (std::size_t j = 0; j < e.Keys.size(); ++j) {
        if (e.Keys[j] == key) {
            value = e.Values[j];
            return;
        }
    }
}

int TConfFile::IntValueOf(int index, std::string_view key) const
{
    const Entry& e = entry(index);
    for (std::size_t j = 0; j < e.Keys.size(); ++j)
        if (e.Keys[j] == key)
            return platform::StrToInt(e.Values[j]);
    return 0;
}

} // namespace core
