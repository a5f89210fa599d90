#pragma once
// ViewerHistory: the places a viewer has shown, most recent first, as three parallel lists
// (file names, titles, positions) with an index and a maximum count.
// VisitedLinks: the links followed, most recent first, compared without regard to case.

#include <cstdint>
#include <string>
#include <vector>

#include "html/viewer/html_view_types.h"
#include "platform/string_list.h"

namespace html {

class ViewerHistory {
public:
    const platform::StringList& Files() const { return m_files; }
    const platform::StringList& Titles() const { return m_titles; }
    const std::vector<PositionObj>& Positions() const { return m_positions; }
    int Index() const { return m_index; }
    int MaxCount() const { return m_maxCount; }
    int Count() const { return m_files.count(); }

    // A new place is shown (Current*) after the one given as Old*: the entry at the index takes
    // the old place (when entries exist and OldFile is not empty), the entries before the
    // index go, and the new place goes in front. Returns false when nothing was recorded
    // (no maximum, no current file, or the same name, type and position).
    bool Push(const std::string& OldFile, const std::string& OldTitle, int OldType, std::int32_t OldPos,
              const std::string& CurrentFile, const std::string& CurrentTitle, int CurrentType,
              std::int32_t CurrentPos);
    // Negative counts are ignored; a lower count empties the list. Returns true when entries
    // were dropped.
    bool SetMaxCount(int Value);

private:
    platform::StringList m_files;
    platform::StringList m_titles;
    std::vector<PositionObj> m_positions;
    int m_index = 0;
    int m_maxCount = 0;
};

class VisitedLinks {
public:
    enum class Added { Nothing, Moved, New };

    VisitedLinks() { m_list.setCaseSensitive(false); }
    const platform::StringList& List() const { return m_list; }
    int MaxCount() const { return m_maxCount; }
    bool Contains(const std::string& S) const { return m_list.indexOf(S) >= 0; }

    // Nothing while the maximum is 0 or S is already first; a link further down moves to the
    // front; a new one goes in front and the list is cut to the maximum.
    Added Add(const std::string& S);
    // Negative counts as 0; the list is cut from the end (emptied at 0).
    void SetMaxCount(int Value);

private:
    platform::StringList m_list;
    int m_maxCount = 50;
};

} // namespace html
