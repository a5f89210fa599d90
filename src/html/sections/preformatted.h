#pragma once
// TPreFormated: one line of preformatted text, never wrapped. Its text is kept as it comes
// (blanks included) up to 20000 characters; text arriving after that is dropped.

#include "html/sections/section.h"

namespace html {

class TPreFormated : public TSection {
public:
    static constexpr int kMaxLength = 20000;

    TPreFormated(TSectionList* AList, int ALevel, const TMyFont& AFont, const TUrlTarget& AnURL,
                 TFontStyles Style = 0, int VShift = 0);

    void AddTextRun(const TokenObj& Token, bool NoBreak) override;
    int LayoutContent(int Y, IndentManager& IMgr, int& MaxWidth, int& Curs) override;
    void MeasureWidths(int& Min, int& Max) override;

protected:
    bool NoWrap() const override { return true; }
};

} // namespace html
