/*
 * Keeps a viewer's back-and-forward list and its visited links. ViewerHistory's three lists stay
 * the same length, because every insert or removal touches all three together, and index 0 holds
 * the newest place.
 */
#include "html/viewer/viewer_history.h"

#include <algorithm>

namespace html {

bool ViewerHistory::Push(const std::string& OldFile, const std::string& OldTitle, int OldType, std::int32_t OldPos,
                         const std::string& CurrentFile, const std::string& CurrentTitle, int CurrentType,
                         std::int32_t CurrentPos)
{
    if (m_maxCount < 1 || CurrentFile.empty())
        return false;
    if (OldFile == CurrentFile && OldType == CurrentType && OldPos == CurrentPos)
        return false;
    // For example, with five entries and index 2, the old place overwrites entry 2, entries 0 and
    // 1 are removed and the new place goes in front, leaving four entries with index 0.
    if (m_files.count() > 0 && !OldFile.empty()) {
        m_files.set(m_index, OldFile);
        m_titles.set(m_index, OldTitle);
        m_positions.at(std::size_t(m_index)) = PositionObj{OldPos, std::uint8_t(OldType)};
        for (int i = 0; i < m_index; ++i) {
            m_files.remove(0);
            m_titles.remove(0);
            m_positions.erase(m_positions.begin());
        }
    }
    m_index = 0;
    m_files.insert(0, CurrentFile);
    m_titles.insert(0, CurrentTitle);
    m_positions.insert(m_positions.begin(), PositionObj{CurrentPos, std::uint8_t(CurrentType)});
    // The oldest entries go from the end until the count is within the maximum.
    while (m_files.count() > m_maxCount) {
        m_files.remove(m_files.count() - 1);
        m_titles.remove(m_titles.count() - 1);
        m_positions.pop_back();
    }
    return true;
}

bool ViewerHistory::SetMaxCount(int Value)
{
    if (Value < 0 || Value == m_maxCount)
        return false;
    bool dropped = false;
    // Raising the maximum keeps every entry.
    if (Value < m_maxCount) {
        dropped = m_files.count() > 0;
        m_files.clear();
        m_titles.clear();
        m_positions.clear();
        m_index = 0;
    }
    m_maxCount = Value;
    return dropped;
}

VisitedLinks::Added VisitedLinks::Add(const std::string& S)
{
    if (m_maxCount <= 0)
        return Added::Nothing;
    const int index = m_list.indexOf(S);
    if (index == 0)
        return Added::Nothing;
    if (index > 0) {
        // The link moves to the front with S's spelling, which may differ in case; the count does
        // not change, so no cut is needed.
        m_list.remove(index);
        m_list.insert(0, S);
        return Added::Moved;
    }
    m_list.insert(0, S);
    while (m_list.count() > m_maxCount)
        m_list.remove(m_list.count() - 1);
    return Added::New;
}

void VisitedLinks::SetMaxCount(int Value)
{
    m_maxCount = std::max(0, Value);
    while (m_list.count() > m_maxCount)
        m_list.remove(m_list.count() - 1);
}

} // namespace html
