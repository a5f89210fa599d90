#pragma once
// THtmlView: the control that shows an HTML document. It owns the parser, the document root
// (TSectionList), the paint panel, the two scroll bars, the named anchors, the history and
// visited-link lists and the 200 ms hover timer. It loads a document from a string, a file or
// an image file, lays it out for its width, paints, scrolls, turns mouse actions into
// selections, link activations and events, keeps a selection that can be copied and delivers
// form submissions after the click that caused them has returned.
//
// Coordinates: the document is laid out from row MarginHeight and drawn from column
// MarginWidth - horizontal position. Sections answer hit tests in the columns they were last
// drawn at, so a paint-panel point (X, Y) is asked as (X, Y + vertical position).

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <QWidget>

#include "html/parser/html_parser.h"
#include "html/sections/section_list.h"
#include "html/utils/anchor_list.h"
#include "html/viewer/html_view_types.h"
#include "html/viewer/viewer_history.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "platform/string_list.h"

class QFrame;
class QTimer;

namespace html {

class T32ScrollBar;
class TPaintPanel;
class ViewerResources;

// Turns a document's text into sections of the root and names into the anchor list: HTML, or
// plain text when PlainText is set.
using TDocumentParser = std::function<void(THtmlParser& Parser, const std::string& Doc, TSectionList& List,
                                           TAnchorList& Anchors, bool PlainText)>;

// An error reading a document file.
class EInOutError : public platform::Exception {
public:
    using Exception::Exception;
};

// One part of a document shown by ShowParts: an id that names it across calls and its HTML.
struct TBoardPart {
    std::uint64_t Id;
    std::string Html;
};

class THtmlView : public QWidget {
public:
    // Res: the pictures, cursors and image cache shared by viewers (the program's by default);
    // Clock: time for the animation of GIFs and the auto-scroll steps.
    explicit THtmlView(QWidget* AOwner = nullptr, std::shared_ptr<ViewerResources> Res = nullptr,
                       platform::Clock& Clock = platform::SystemClock::instance());
    ~THtmlView() override;

    // ---- events ----
    THotSpotEvent OnHotSpotCovered;
    THotSpotClickEvent OnHotSpotClick;
    TNotifyEvent OnHistoryChange;
    TProcessingEvent OnProcessing;
    TIncludeType OnInclude;
    TSoundType OnSoundRequest;
    TMetaType OnMeta;
    TMetaRefreshType OnMetaRefresh;
    TImageClickEvent OnImageClick;
    TImageOverEvent OnImageOver;
    TRightClickEvent OnRightClick;
    TMouseEvent OnMouseDouble;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    // These are handed on to the document root or the paint panel as they are set.
    void SetOnImageRequest(TGetImageEvent Handler);
    void SetOnObjectClick(TObjectClickEvent Handler);
    void SetOnScript(TScriptEvent Handler);
    void SetOnFormSubmit(TFormSubmitEvent Handler);
    void SetOnDragDrop(TDragDropEvent Handler);
    void SetOnDragOver(TDragOverEvent Handler);
    const TDragDropEvent& OnDragDrop() const { return m_onDragDrop; }
    const TDragOverEvent& OnDragOver() const { return m_onDragOver; }

    // Turns document text into sections: the HTML and plain-text parser by default. An image
    // file needs none.
    void SetDocumentParser(TDocumentParser Parser)
    {
        m_documentParser = std::move(Parser);
        m_defaultParser = false;
        m_board.Valid = false;
    }

    // ---- properties ----
    bool ViewImages() const { return m_list->ImagesShown; }
    void SetViewImages(bool Value);
    platform::TColor DefBackground() const { return m_defBackground; }
    void SetDefBackground(platform::TColor Value);
    THTMLBorderStyle BorderStyle() const { return m_borderStyle; }
    void SetBorderStyle(THTMLBorderStyle Value);
    int HistoryMaxCount() const { return m_history.MaxCount(); }
    void SetHistoryMaxCount(int Value);
    std::string DefFontName() const { return m_list->DefaultFace; }
    void SetDefFontName(const std::string& Value);
    std::string DefPreFontName() const { return m_list->PreformattedFace; }
    void SetDefPreFontName(const std::string& Value);
    int DefFontSize() const { return m_defFontSize; }
    void SetDefFontSize(int Value);
    platform::TColor DefFontColor() const { return m_defFontColor; }
    void SetDefFontColor(platform::TColor Value);
    platform::TColor DefHotSpotColor() const { return m_defHotSpotColor; }
    void SetDefHotSpotColor(platform::TColor Value);
    platform::TColor DefVisitedLinkColor() const { return m_defVisitedLinkColor; }
    void SetDefVisitedLinkColor(platform::TColor Value);
    platform::TColor DefOverLinkColor() const { return m_defOverLinkColor; }
    void SetDefOverLinkColor(platform::TColor Value);
    int VisitedMaxCount() const { return m_visited.MaxCount(); }
    void SetVisitedMaxCount(int Value);
    int ImageCacheCount() const { return m_imageCacheCount; }
    void SetImageCacheCount(int Value);
    bool NoSelect() const { return m_noSelect; }
    void SetNoSelect(bool Value);
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void SetScrollBars(TScrollStyle Value);
    // Off (the default): a word wider than the line stays whole and widens the document. On:
    // it breaks between two characters, so text never needs the horizontal scroll bar.
    bool BreakLongWords() const { return m_list->BreakLongWords; }
    void SetBreakLongWords(bool Value);
    int CharSet() const { return m_list->Charset; }
    void SetCharSet(int Value);
    int MarginHeight() const { return m_marginHeight; }
    void SetMarginHeight(int Value);
    int MarginWidth() const { return m_marginWidth; }
    void SetMarginWidth(int Value);
    std::string ServerRoot() const { return m_serverRoot; }
    void SetServerRoot(const std::string& Value);
    THtmlViewOptions htOptions() const { return m_htOptions; }
    void SetHtOptions(THtmlViewOptions Value);
    // The margins the next layout uses, set without laying out again; the next load resets
    // them from MarginWidth and MarginHeight.
    void SetWorkingMargins(int Width, int Height);
    // The base used when a document names none.
    void SetPresetBase(const std::string& Value) { m_presetBase = Value; }

    // ---- loading ----
    // Shows HTML text. Reference names the document, optionally followed by "#" and an
    // anchor to scroll to; relative names resolve against its folder. An empty S does nothing.
    void LoadFromString(const std::string& S, const std::string& Reference = {});
    // An HTML file (EInOutError when it does not exist); records history.
    void LoadFromFile(const std::string& FileName);
    // An image file shown as a one-image document; records history.
    void LoadPictureFile(const std::string& FileName);
    // Shows Head + every part's Html in order + Tail, exactly as LoadFromString of that
    // concatenation with Reference shows it. When Reload is false and Head, Tail and Reference
    // are those of the last ShowParts, and the ids are the last ids with some leading ones
    // dropped and/or new ones appended, the laid-out document is updated in place: the
    // sections of the dropped parts go, only the appended parts and the tail are parsed and
    // laid out. Whenever the result could differ from a full load (a part leaves the parser in
    // another state than it found it, floats reach across parts, ...) the concatenation is
    // loaded whole.
    void ShowParts(const std::string& Head, const std::vector<TBoardPart>& Parts, const std::string& Tail,
                   const std::string& Reference, bool Reload);
    // How many ShowParts calls updated the document in place so far.
    int InPlaceUpdates() const { return m_inPlaceUpdates; }
    // How many parts of the last ShowParts are folded now (far from the rows shown, they keep
    // only their place until shown again).
    int FoldedParts() const { return m_board.Valid ? m_board.FoldedParts : 0; }
    // Scrolls to a named anchor ("#" optional, any case); true when found.
    bool ScrollToAnchor(const std::string& Dest);
    virtual void Clear();

    // ---- selection ----
    void SelectAll();
    void CopyToClipboard();
    std::string GetSelText();
    int SelStart() const { return m_list->SelectionStart; }
    int SelEnd() const { return m_list->SelectionEnd; }
    int CaretPos() const { return m_caretPos; }

    // ---- what is shown ----
    const std::string& DocumentTitle() const { return m_title; }
    const std::string& CurrentFile() const { return m_currentFile; }
    int CurrentFileType() const { return m_fileType; }
    const std::string& Base() const { return m_base; }
    const std::string& BaseTarget() const { return m_baseTarget; }
    const std::string& LinkUrl() const { return m_url; }
    const std::string& LinkTarget() const { return m_target; }
    int DocumentHeight() const { return m_docHeight; }
    int DocumentWidth() const { return m_docWidth; }
    int VScrollPos() const;
    int HScrollPos() const;
    // The place shown, as a history entry keeps it, and going back to one.
    std::int32_t Position() const;
    void SetPosition(std::int32_t Value);
    const platform::StringList& Visited() const { return m_visited.List(); }
    const platform::StringList& History() const { return m_history.Files(); }
    const platform::StringList& TitleHistory() const { return m_history.Titles(); }
    const std::vector<PositionObj>& PositionHistory() const { return m_history.Positions(); }
    int HistoryIndex() const { return m_history.Index(); }
    bool Processing() const { return m_processing; }
    TSectionList& SectionList() const { return *m_list; }
    const TAnchorList& AnchorList() const { return m_anchors; }
    TPaintPanel* PaintPanel() const { return m_paintPanel; }
    T32ScrollBar* VScrollBar() const { return m_vScrollBar; }
    T32ScrollBar* HScrollBar() const { return m_hScrollBar; }
    QFrame* BorderPanel() const { return m_borderPanel; }
    bool Panning() const { return m_midDown; }

    // ---- layout, painting, scrolling ----
    void Layout();
    void SetupScrollBars();
    // Scrolls so that document row Y is at the top (clamped to the document).
    void ScrollTo(int Y);
    virtual void PaintDocument(QPainter& Canvas, const QRect& Clip);
    bool PaintingSuspended() const { return m_paintingSuspended; }
    void UpdateBorder();
    // Hides the form controls (painting shows them again) and repaints.
    void Repaint();

    // ---- mouse (paint-panel coordinates) ----
    virtual void DocMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void DocMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Shift, int X, int Y);
    virtual void DocMouseUp(Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X, int Y);
    void DocDoubleClick(Qt::KeyboardModifiers Shift, int X, int Y);
    // The hover timer's tick: the pointer left the panel, hover state ends.
    void HoverTimerTimer();
    QTimer* HoverTimer() const { return m_hoverTimer; }
    // One step of the drag or panning auto-scroll; false once the loop has ended.
    bool AutoScrollStep();
    bool AutoScrollRunning() const { return m_autoScrollPosted; }
    // The word under a panel point ("" when none).
    std::string WordAt(int X, int Y, int* Start = nullptr, int* End = nullptr);

    // ---- links ----
    virtual void FollowLink();
    virtual std::string ExpandSourceName(const std::string& Name);
    // OnHotSpotClick; true when the handler took the click.
    virtual bool HotSpotClick(const std::string& URL);

protected:
    void resizeEvent(QResizeEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;

private:
    friend class TPaintPanel;

    // Where a checkpoint lies in the document: the parts of it that a drop moves.
    struct TCheckpointPlace {
        int Boundary = 0, Sections = 0, Forms = 0, Maps = 0, AnchorCount = 0;
    };
    // A checkpoint as the board keeps it: its place, and the parser state there, shared with
    // the checkpoint before when the two states are alike (as between records they are).
    struct TCheckpointRef {
        TCheckpointPlace At;
        std::shared_ptr<const TParserCheckpoint> State;
    };
    // One part shown: its id, its HTML (read again when a folded part is shown) and whether
    // its sections are folded into stand-ins that keep only their place.
    struct TShownPart {
        std::uint64_t Id = 0;
        std::string Html;
        bool Folded = false;
    };
    // What the last ShowParts showed, for updating it in place.
    struct Board {
        bool Valid = false;
        std::string Head, Tail, Reference;
        std::deque<TShownPart> Parts;
        // Checkpoint k: after the head and k parts (the last one: before the tail). Their
        // places are kept as recorded: past the first, Dropped is what the parts dropped since
        // took from them, so a drop changes none of the others.
        std::deque<TCheckpointRef> Checkpoints;
        TCheckpointPlace Dropped;
        // The checkpoints a full load records, before they go into Checkpoints.
        std::vector<TParserCheckpoint> Recorded;
        // The defaults and margins the document was made with.
        std::vector<std::int64_t> Settings;
        int FoldedParts = 0;
    };
    void appendCheckpoint(TParserCheckpoint&& Cp);
    // Checkpoint k's place in the document as it stands.
    TCheckpointPlace checkpointPlace(std::size_t K) const;
    // The state a parse resumes from at checkpoint k: the state recorded there, at its place.
    TParserCheckpoint resumePoint(std::size_t K) const;
    // The document laid out from section From on: its new size, and the scroll bars.
    void layoutFrom(int From);
    // The size of a document Height rows high and MaxWidth wide as laid out, and the scroll bars.
    void setDocumentSize(int Height, int MaxWidth);
    // The links from index From of the link list on take their visited look.
    void markVisitedLinks(std::size_t From);
    // The default colours changed: the sections take them and are drawn again.
    void recolour();
    // Folding: a part far from the rows shown keeps only stand-ins of its sections with their
    // places (see TFoldedSection); it is read again from its checkpoint when it is drawn,
    // hit or selected, or when the document is laid out anew.
    bool foldable(std::size_t K) const;
    void foldPart(std::size_t K);
    // False when the part could not be read again as it was (the document is then reloaded).
    // LayOut false: the caller lays the whole document out next.
    bool unfoldPart(std::size_t K, bool LayOut = true);
    // Shows the folded parts among the document rows [Top, Bottom).
    void unfoldRows(int Top, int Bottom);
    void unfoldShown();
    void unfoldSelection();
    void unfoldAll(bool LayOut = true);
    // Unfolds the folded parts [First, Last) that Wanted picks; when one cannot be read again
    // the document is reloaded.
    template <class Pick>
    void unfoldParts(std::size_t First, std::size_t Last, bool LayOut, Pick Wanted);
    // The text positions [first, end) of part k.
    std::pair<int, int> partText(std::size_t K) const;
    bool partSelected(std::size_t K) const;
    // The rows kept around those shown beyond the margins (a table may paint past its rows).
    int rowSlack() const;
    // Folds the parts far from the rows shown (later, once the event loop turns). After a
    // whole layout (a new width, new fonts) the parts wait a second before they fold again, so
    // that the steps of resizing a window lay the parts out without reading them all again.
    void scheduleFolding();
    void holdFolding();
    void foldHidden();
    // The parts [First, Last) whose sections meet the rows [Top, Bottom).
    std::pair<std::size_t, std::size_t> partsAtRows(int Top, int Bottom) const;
    void reloadBoard();
    bool showPartsInPlace(const std::vector<TBoardPart>& Parts);
    std::vector<std::int64_t> boardSettings() const;
    int layoutWidth() const;

    void LoadString(const std::string& Source, const std::string& Reference, int FileType);
    void LoadFile(const std::string& FileName, int FileType);
    void loadWithHistory(const std::string& FileName, int FileType);
    void finishLoad(const std::string& Dest, const std::string& OldFile);
    void ParseCurrent(const std::string& Doc);
    void buildPictureDocument(const std::string& FileName);
    void setProcessing(bool Value);
    void DoMetaRefresh(const std::string& HttpEq, const std::string& Name, const std::string& Content);
    void checkVisitedLinks();
    std::string visitedFormOf(const std::string& Url);
    void AddVisitedLink(const std::string& S);
    void PushHistory(const std::string& FileName, const std::string& Title, int FileType, std::int32_t Pos);
    void relayoutKeepingPosition();
    void fontsChanged();
    void controlEntered(TFormControlObj* Control);
    void formSubmitted(const std::string& Action, const std::string& Target, const std::string& EncType,
                       const std::string& Method, platform::StringList Results);
    void vScrolled(int Value);
    // Scrolls to row Y moving the pixels shown where it can.
    void scrollMoving(int Y);
    void hScrolled(int Value);
    void scrollByKey(int Delta);
    void extendSelection(int X, int Y);
    void endPanning();
    void postAutoScroll();
    QPoint docPoint(int X, int Y) const;
    int panelHeight() const;
    int panelWidth() const;
    void setPanelCursor(const QCursor& Cursor);
    QCursor textCursor() const;

    bool m_constructing = true;
    // Counts documents loaded or cleared, so handlers that replace the document are noticed.
    std::uint64_t m_documentSerial = 0;
    THtmlParser m_parser;
    std::unique_ptr<TSectionList> m_list;
    std::shared_ptr<ViewerResources> m_resources;
    platform::Clock* m_clock;
    TDocumentParser m_documentParser;
    bool m_defaultParser = true;
    int m_inPlaceUpdates = 0;
    Board m_board;
    // Boundaries the next HTML parse records checkpoints at (into m_board).
    const std::vector<int>* m_boundaries = nullptr;
    bool m_foldingScheduled = false;
    std::int64_t m_foldingHeldUntil = 0; // ms since the epoch
    bool m_foldingBroken = false;
    TDragDropEvent m_onDragDrop;
    TDragOverEvent m_onDragOver;
    TFormSubmitEvent m_onFormSubmit;
    bool m_paintingSuspended = false;
    std::string m_title;
    std::string m_url;
    std::string m_target;
    std::string m_base;
    std::string m_presetBase;
    std::string m_baseTarget;
    std::string m_currentFile;
    int m_fileType = 0;
    TAnchorList m_anchors;
    int m_refreshDelay = 0;
    std::string m_refreshUrl;
    ViewerHistory m_history;
    platform::TColor m_defFontColor = platform::clBtnText;
    platform::TColor m_defHotSpotColor = platform::clBlue;
    platform::TColor m_defVisitedLinkColor = platform::clPurple;
    platform::TColor m_defOverLinkColor = platform::clBlue;
    platform::TColor m_defBackground = platform::clBtnFace;
    int m_defFontSize = 12;
    bool m_processing = false;
    int m_imageCacheCount = 5;
    bool m_noSelect = false;
    TScrollStyle m_scrollBars = ssBoth;
    THTMLBorderStyle m_borderStyle = htFocused;
    int m_caretPos = 0;
    THtmlViewOptions m_htOptions = 0;
    int m_scrollWidth = 16;
    int m_docWidth = 0;
    int m_docHeight = 0;
    bool m_autoScrollPosted = false;
    bool m_leftButtonDown = false;
    bool m_midDown = false;
    int m_midY = 0;
    bool m_selecting = false;
    bool m_linkActivated = false;
    int m_marginHeight = 5;
    int m_marginWidth = 10;
    int m_workMarginHeight = 5;
    int m_workMarginWidth = 10;
    std::string m_serverRoot;
    TPaintPanel* m_paintPanel = nullptr;
    QFrame* m_borderPanel = nullptr;
    T32ScrollBar* m_vScrollBar = nullptr;
    T32ScrollBar* m_hScrollBar = nullptr;
    int m_selAnchor = -1;
    VisitedLinks m_visited;
    QTimer* m_hoverTimer = nullptr;
    QTimer* m_autoScrollTimer = nullptr;
    std::uint64_t m_lastAutoScrollMs = 0;
    QPoint m_lastMouse;
    Qt::KeyboardModifiers m_lastShift;
};

} // namespace html
