#pragma once
// The form controls that hold lists of lines: the SELECT list box and drop-down list with
// their options, the multi-line TEXTAREA; the (non-owning) list of a paragraph's controls;
// and the factory that makes a control for an INPUT, SELECT or TEXTAREA tag.

#include <string>
#include <vector>

#include "html/document/form_control_obj.h"
#include "html/vocabulary/html_vocabulary.h"
#include "platform/string_list.h"

class QComboBox;
class QListWidget;
class QPlainTextEdit;

namespace html {

class TOptionObj {
public:
    std::string Value;
    bool Selected = false;
};

// SELECT with SIZE of 2 or more, or MULTIPLE.
class TListBoxFormControlObj : public TFormControlObj {
public:
    TListBoxFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    ~TListBoxFormControlObj() override;

    int LBSize = 3;   // widest option text in characters, at least 3
    int Size = -1;    // visible rows (SIZE), -1 when not given
    bool Multiple = false;
    // Option texts with their option objects, in order.
    std::vector<std::pair<std::string, TOptionObj>> TheOptions;

    // Appends an option and widens LBSize to its text.
    void AddItemText(const std::string& S, const std::string& AValue, bool ASelected);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    void SetHeightWidth() override;
    QListWidget* ListBox() const { return m_list; }
    // The number of rows the box shows.
    int VisibleRows() const;

private:
    QListWidget* m_list;
    bool m_filled = false;
};

// SELECT otherwise: a drop-down list.
class TComboFormControlObj : public TFormControlObj {
public:
    TComboFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    ~TComboFormControlObj() override;

    int LBSize = 3;
    int Size = -1;
    std::vector<std::pair<std::string, TOptionObj>> TheOptions;

    void AddItemText(const std::string& S, const std::string& AValue, bool ASelected);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    void SetHeightWidth() override;
    QComboBox* ComboBox() const { return m_combo; }

private:
    QComboBox* m_combo;
    bool m_filled = false;
};

class TTextAreaFormControlObj : public TFormControlObj {
public:
    TTextAreaFormControlObj(TSectionList* AMasterList, int APosition, const TAttributeList& L, ThtmlForm* AForm);
    ~TTextAreaFormControlObj() override;

    int Rows = 5;
    int Cols = 30;
    bool Wrap = false;     // WRAP "soft" or "hard"
    platform::StringList TheText;

    // Appends one line of the initial text.
    void AddItemText(const std::string& S);
    void ResetToValue() override;
    bool GetSubmission(int Index, std::string& S) override;
    void SetHeightWidth() override;
    QPlainTextEdit* Memo() const { return m_memo; }

private:
    QPlainTextEdit* m_memo;
    bool m_filled = false;
};

// The controls of a paragraph by text position; the form owns them.
class TFormControlList {
public:
    void Add(TFormControlObj* Control) { m_items.push_back(Control); }
    int Count() const { return int(m_items.size()); }
    TFormControlObj* Items(int Index) const { return m_items.at(std::size_t(Index)); }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }
    void Clear() { m_items.clear(); }
    void Remove(TFormControlObj* Control);

    // The control at a position, or nullptr.
    TFormControlObj* FindControl(int Posn) const;
    // Height of the control at a position and whether it stands on the baseline; -1 when none.
    int GetHeightAt(int Posn, bool& OnBaseline) const;
    // Width of the control at a position; -1 when none.
    int GetWidthAt(int Posn) const;
    // Characters from Posn to the next control at or after it; 9999 when none.
    int GetControlCountAt(int Posn) const;

private:
    std::vector<TFormControlObj*> m_items;
};

// Adds an option to a SELECT's control, whichever kind it is; false for any other control.
bool AddSelectOption(TFormControlObj* Control, const std::string& S, const std::string& AValue, bool ASelected);

// Check boxes and radio buttons stand on the text's baseline; other controls on the line's
// bottom.
bool StandsOnBaseline(const TFormControlObj* Control);

// The control object for INPUT, SELECT or TEXTAREA (Which), added to the form and to the
// document's control list. Without a form one is made in the document's form list and
// becomes AForm. INPUT picks its kind by TYPE; SELECT is a list box with MULTIPLE or a SIZE
// of 2 or more, else a drop-down list.
TFormControlObj* CreateFormControl(Symb Which, TSectionList* AMasterList, ThtmlForm*& AForm, int APosition,
                                   const TAttributeList& L);

} // namespace html
