/*
 * Implements the SELECT list box and drop-down, the TEXTAREA, a paragraph's list of controls, and
 * the factory that makes them. Each control creates its Qt widget in the constructor and moves it
 * above the top of its parent. The widget is filled from the stored options or lines the first
 * time SetHeightWidth sizes it, and ResetToValue refills it from that same store. Submissions read
 * the widget's current state into "name=value" strings: lists give one per option index, the text
 * area one at index 0. The factory picks the SELECT kind from MULTIPLE and SIZE, makes a form when
 * there is none, and registers the control with both the form and the document.
 */
#include "html/sections/list_controls.h"

#include <algorithm>

#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>

#include "html/document/html_form.h"
#include "html/document/input_controls.h"
#include "html/document/my_font.h"
#include "html/document/section_list.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/text_metrics.h"

namespace html {

namespace {

// Options wider than this many characters do not widen a box further.
constexpr std::size_t kMaxOptionChars = 255;
// ROWS and COLS beyond these would only make a box larger than any screen.
constexpr int kMaxRows = 500;
constexpr int kMaxCols = 1000;
// New widgets start at this y, above their parent's top edge.
constexpr int kOutOfSightTop = -400;

// The document's preformatted face at 10 points.
QFont listFont(const TSectionList* list)
{
    // Without a section list the face falls back to Courier New.
    TMyFont f;
    f.SetName(list ? list->PreformattedFace : std::string("Courier New"));
    f.SetSize(10);
    return f.ToQFont();
}

// The value an option submits: its VALUE, or its text when VALUE is empty.
std::string optionValue(const std::pair<std::string, TOptionObj>& option)
{
    return option.second.Value.empty() ? option.first : option.second.Value;
}

void addOption(std::vector<std::pair<std::string, TOptionObj>>& options, int& lbSize, const std::string& S,
               const std::string& AValue, bool ASelected)
{
    TOptionObj opt;
    opt.Value = AValue;
    opt.Selected = ASelected;
    options.emplace_back(S, opt);
    // LBSize only grows, to the longest option text in characters as counted by Utf8Length, capped
    // at 255. For example, options "Yes" and "Maybe" raise it from 3 to 5.
    lbSize = std::max(lbSize, int(std::min(platform::Utf8Length(S), kMaxOptionChars)));
}

// When several options are marked selected, the last one wins; -1 when none is.
int lastSelected(const std::vector<std::pair<std::string, TOptionObj>>& options)
{
    int index = -1;
    for (int i = 0; i < int(options.size()); ++i)
        if (options[std::size_t(i)].second.Selected)
            index = i;
    return index;
}


} // namespace

// ---- list box ----------------------------------------------------------------------------

TListBoxFormControlObj::TListBoxFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                               ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm), m_list(new QListWidget)
{
    // SIZE is clamped to 1..500. Without it Size stays -1 and VisibleRows works from the option
    // count.
    if (const TAttribute* a = L.Find(AttrSymb::Size))
        Size = std::clamp(a->Value, 1, kMaxRows);
    Multiple = L.Find(AttrSymb::Multiple) != nullptr;
    m_list->setObjectName(QStringLiteral("htmlListBox"));
    m_list->setFont(listFont(AMasterList));
    // MULTIPLE allows extended selection; otherwise one row at a time.
    m_list->setSelectionMode(Multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    SetControl(m_list);
    m_list->move(0, kOutOfSightTop);
    // Each clicked item runs the control's click handler through platform::guarded.
    QObject::connect(m_list, &QListWidget::itemClicked, m_list, [this] { platform::guarded([this] { RunOnClick(); }); });
}

TListBoxFormControlObj::~TListBoxFormControlObj() = default;

void TListBoxFormControlObj::AddItemText(const std::string& S, const std::string& AValue, bool ASelected)
{
    addOption(TheOptions, LBSize, S, AValue, ASelected);
}

int TListBoxFormControlObj::VisibleRows() const
{
    // Without SIZE the box shows one row per option, kept between 1 and 8: 3 options give 3 rows,
    // 12 give 8, none gives 1.
    return Size > 0 ? Size : std::clamp(int(TheOptions.size()), 1, 8);
}

void TListBoxFormControlObj::ResetToValue()
{
    // m_filled is set first so SetHeightWidth will not fill the widget again. The widget is
    // rebuilt from TheOptions, which discards whatever the user chose.
    m_filled = true;
    m_list->clear();
    for (const auto& opt : TheOptions)
        m_list->addItem(platform::FromUtf8(opt.first));
    // A multiple list restores each option's own selection; a single list selects only the last
    // option marked selected.
    if (Multiple) {
        for (int i = 0; i < int(TheOptions.size()); ++i)
            m_list->item(i)->setSelected(TheOptions[std::size_t(i)].second.Selected);
    } else {
        const int sel = lastSelected(TheOptions);
        if (sel >= 0)
            m_list->setCurrentRow(sel);
    }
    // If nothing ended up selected, the first row is made current, so the first option is chosen.
    if (m_list->selectedItems().isEmpty() && m_list->count() > 0)
        m_list->setCurrentRow(0);
    m_list->scrollToTop();
}

bool TListBoxFormControlObj::GetSubmission(int Index, std::string& S)
{
    // An index past either the widget's rows or the stored options returns false. An option that
    // is not selected returns true with an empty string.
    if (Index < 0 || Index >= m_list->count() || Index >= int(TheOptions.size()))
        return false;
    // A single list counts only its current row as selected.
    const bool selected = Multiple ? m_list->item(Index)->isSelected() : m_list->currentRow() == Index;
    // For example, Name "color" and the option "Red" with an empty VALUE give "color=Red".
    S = selected ? Name + "=" + optionValue(TheOptions[std::size_t(Index)]) : std::string();
    return true;
}

void TListBoxFormControlObj::SetHeightWidth()
{
    TFormControlObj::SetHeightWidth();
    // The widget is filled from the options or text once, when it is first sized.
    if (!m_filled)
        ResetToValue();
    const QFont font = listFont(MasterList);
    m_list->setFont(font);
    // Client area is rows times the line height, by LBSize widths of "A" plus 15, with the frame
    // added on both sides. For example, 5 rows of 14 pixels and LBSize 10 with "A" 8 wide give 95
    // by 70.
    const int frame = 2 * m_list->frameWidth();
    const int clientHeight = VisibleRows() * platform::TextHeight(font);
    const int clientWidth = LBSize * platform::TextWidth(font, "A") + 15;
    m_list->resize(clientWidth + frame, clientHeight + frame);
}

// ---- drop-down list ----------------------------------------------------------------------

TComboFormControlObj::TComboFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                           ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm), m_combo(new QComboBox)
{
    if (const TAttribute* a = L.Find(AttrSymb::Size))
        Size = std::clamp(a->Value, 1, kMaxRows);
    m_combo->setObjectName(QStringLiteral("htmlComboBox"));
    m_combo->setEditable(false);
    m_combo->setFont(listFont(AMasterList));
    SetControl(m_combo);
    m_combo->move(0, kOutOfSightTop);
    // Choosing an entry runs the click handler, guarded as in the list box.
    QObject::connect(m_combo, QOverload<int>::of(&QComboBox::activated), m_combo,
                     [this] { platform::guarded([this] { RunOnClick(); }); });
}

TComboFormControlObj::~TComboFormControlObj() = default;

void TComboFormControlObj::AddItemText(const std::string& S, const std::string& AValue, bool ASelected)
{
    addOption(TheOptions, LBSize, S, AValue, ASelected);
}

void TComboFormControlObj::ResetToValue()
{
    m_filled = true;
    m_combo->clear();
    for (const auto& opt : TheOptions)
        m_combo->addItem(platform::FromUtf8(opt.first));
    const int sel = lastSelected(TheOptions);
    // The current entry is the last option marked selected, else the first, else -1 for an empty
    // list.
    m_combo->setCurrentIndex(sel >= 0 ? sel : (m_combo->count() > 0 ? 0 : -1));
}

bool TComboFormControlObj::GetSubmission(int Index, std::string& S)
{
    if (Index < 0 || Index >= m_combo->count() || Index >= int(TheOptions.size()))
        return false;
    // Only the current entry submits a value; every other valid index returns true with an empty
    // string.
    S = m_combo->currentIndex() == Index ? Name + "=" + optionValue(TheOptions[std::size_t(Index)]) : std::string();
    return true;
}

void TComboFormControlObj::SetHeightWidth()
{
    TFormControlObj::SetHeightWidth();
    // The widget is filled from the options or text once, when it is first sized.
    if (!m_filled)
        ResetToValue();
    const QFont font = listFont(MasterList);
    m_combo->setFont(font);
    // Width is LBSize widths of "A" plus 30; height follows the combo's own size hint.
    m_combo->resize(LBSize * platform::TextWidth(font, "A") + 30, m_combo->sizeHint().height());
}

// ---- text area ---------------------------------------------------------------------------

TTextAreaFormControlObj::TTextAreaFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L,
                                                 ThtmlForm* AForm)
    : TFormControlObj(AMasterList, APosition, L, AForm), m_memo(new QPlainTextEdit)
{
    // ROWS is clamped to 1..500 and COLS to 1..1000. WRAP "soft" or "hard", in any letter case,
    // turns wrapping on; any other WRAP value turns it off.
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Rows: Rows = std::clamp(a->Value, 1, kMaxRows); break;
        case AttrSymb::Cols: Cols = std::clamp(a->Value, 1, kMaxCols); break;
        case AttrSymb::Wrap: {
            const std::string w = platform::LowerCase(a->Name);
            Wrap = w == "soft" || w == "hard";
            break;
        }
        default: break;
        }
    }
    m_memo->setObjectName(QStringLiteral("htmlTextArea"));
    m_memo->setFont(listFont(AMasterList));
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Text wrapped to the widget's width needs no horizontal bar, so it is hidden; unwrapped text
    // always shows one.
    if (Wrap) {
        m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    } else {
        m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    SetControl(m_memo);
    m_memo->move(0, kOutOfSightTop);
}

TTextAreaFormControlObj::~TTextAreaFormControlObj() = default;

void TTextAreaFormControlObj::AddItemText(const std::string& S) { TheText.add(S); }

void TTextAreaFormControlObj::ResetToValue()
{
    m_filled = true;
    QStringList lines;
    for (int i = 0; i < TheText.count(); ++i)
        lines << platform::FromUtf8(TheText[i]);
    // The stored lines are joined with newlines, and the cursor is placed at the start so the text
    // shows from its top.
    m_memo->setPlainText(lines.join(QLatin1Char('\n')));
    QTextCursor c = m_memo->textCursor();
    c.movePosition(QTextCursor::Start);
    m_memo->setTextCursor(c);
}

bool TTextAreaFormControlObj::GetSubmission(int Index, std::string& S)
{
    // A text area submits a single value, at index 0 only.
    if (Index != 0)
        return false;
    const QStringList lines = m_memo->toPlainText().split(QLatin1Char('\n'));
    std::string text;
    for (int i = 0; i < lines.size(); ++i) {
        // Unwrapped text joins its lines with CR LF; wrapped text joins them with nothing. Lines
        // "a" and "b" give "a\r\nb" or "ab".
        if (i > 0 && !Wrap)
            text += "\r\n";
        text += platform::ToUtf8(lines[i]);
    }
    S = Name + "=" + text;
    return true;
}

void TTextAreaFormControlObj::SetHeightWidth()
{
    TFormControlObj::SetHeightWidth();
    // The widget is filled from the options or text once, when it is first sized.
    if (!m_filled)
        ResetToValue();
    const QFont font = listFont(MasterList);
    m_memo->setFont(font);
    const int frame = 2 * m_memo->frameWidth();
    // The vertical bar's width is always added to the width, since that bar is always on. The same
    // amount is added to the height when wrapping is off, for the horizontal bar.
    const int bar = m_memo->verticalScrollBar()->sizeHint().width();
    const int clientHeight = Rows * platform::TextHeight(font) + 5;
    const int clientWidth = Cols * platform::TextWidth(font, "A") + 5;
    m_memo->resize(clientWidth + frame + bar, clientHeight + frame + (Wrap ? 0 : bar));
}

// ---- control list ------------------------------------------------------------------------

void TFormControlList::Remove(TFormControlObj* Control)
{
    // Removes every entry equal to the pointer; the control itself is not destroyed.
    m_items.erase(std::remove(m_items.begin(), m_items.end(), Control), m_items.end());
}

TFormControlObj* TFormControlList::FindControl(int Posn) const
{
    // The binary search expects the list ordered by Pos. If it misses, a linear scan still finds
    // the first control at that position.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), Posn,
                                     [](const TFormControlObj* c, int p) { return c->Pos < p; });
    if (it != m_items.end() && (*it)->Pos == Posn)
        return *it;
    for (TFormControlObj* c : m_items)
        if (c->Pos == Posn)
            return c;
    return nullptr;
}

int TFormControlList::GetHeightAt(int Posn, bool& OnBaseline) const
{
    if (const TFormControlObj* c = FindControl(Posn)) {
        OnBaseline = StandsOnBaseline(c);
        return c->Height();
    }
    return -1;
}

int TFormControlList::GetWidthAt(int Posn) const
{
    const TFormControlObj* c = FindControl(Posn);
    return c ? c->Width() : -1;
}

int TFormControlList::GetControlCountAt(int Posn) const
{
    // Gives the distance to the nearest control at or after Posn. For example, controls at 4 and
    // 10 with Posn 5 give 5.
    int best = 9999;
    for (const TFormControlObj* c : m_items)
        if (c->Pos >= Posn)
            best = std::min(best, c->Pos - Posn);
    return best;
}

bool AddSelectOption(TFormControlObj* Control, const std::string& S, const std::string& AValue, bool ASelected)
{
    // The kind is told by dynamic_cast, so any other control, or nullptr, returns false.
    if (auto* list = dynamic_cast<TListBoxFormControlObj*>(Control)) {
        list->AddItemText(S, AValue, ASelected);
        return true;
    }
    if (auto* combo = dynamic_cast<TComboFormControlObj*>(Control)) {
        combo->AddItemText(S, AValue, ASelected);
        return true;
    }
    return false;
}

bool StandsOnBaseline(const TFormControlObj* Control)
{
    return dynamic_cast<const TCheckBoxFormControlObj*>(Control) != nullptr ||
           dynamic_cast<const TRadioButtonFormControlObj*>(Control) != nullptr;
}

// ---- factory -----------------------------------------------------------------------------

TFormControlObj* CreateFormControl(Symb Which, TSectionList* AMasterList, ThtmlForm*& AForm, int APosition,
                                   const TAttributeList& L)
{
    // INPUT is handed on. Any tag other than SELECT or TEXTAREA gives nullptr without making a
    // form.
    if (Which == InputSy)
        return CreateInputControl(AMasterList, AForm, APosition, L);
    if (Which != SelectSy && Which != TextAreaSy)
        return nullptr;
    // A control outside any FORM gets a form with no attributes. AForm is set to it, so following
    // controls join the same form.
    if (!AForm)
        AForm = AMasterList->AddForm(TAttributeList());
    std::unique_ptr<TFormControlObj> ctrl;
    if (Which == TextAreaSy) {
        ctrl = std::make_unique<TTextAreaFormControlObj>(AMasterList, APosition, L, AForm);
    } else {
        const TAttribute* size = L.Find(AttrSymb::Size);
        const bool multiple = L.Find(AttrSymb::Multiple) != nullptr;
        // MULTIPLE, or SIZE of 2 or more, makes a list box; SIZE 1 or no SIZE makes a drop-down.
        if (multiple || (size && size->Value >= 2))
            ctrl = std::make_unique<TListBoxFormControlObj>(AMasterList, APosition, L, AForm);
        else
            ctrl = std::make_unique<TComboFormControlObj>(AMasterList, APosition, L, AForm);
    }
    // The form takes ownership and returns the pointer, which the document's control list also
    // keeps.
    TFormControlObj* raw = AForm->InsertControl(std::move(ctrl));
    AMasterList->FormControls.push_back(raw);
    return raw;
}

} // namespace html
