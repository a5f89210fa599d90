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
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QWidget>

#include "html/document/section_list.h"
#include "html/parser/html_parser.h"
#include "html/utils/anchor_list.h"
#include "html/viewer/document_owner.h"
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
        documentReplaced();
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
    // Scrolls to a named anchor ("#" optional, any case); true when found.
    bool ScrollToAnchor(const std::string& Dest);
    virtual void Clear();

    // ---- documents changed in place (see DocumentOwner) ----
    // The owner of the document from now on (nullptr: none); the viewer tells it what it needs.
    void SetDocumentOwner(DocumentOwner* Owner) { m_owner = Owner; }
    // LoadFromString that records the parser's checkpoints at the byte offsets Boundaries of S
    // and returns them (none when the text was not read by the HTML parser).
    std::vector<TParserCheckpoint> LoadRecording(const std::string& S, const std::string& Reference,
                                                 const std::vector<int>& Boundaries);
    // Whether a change in place can give what a load gives: the document was read by the HTML
    // parser, none of the handlers a load calls is set and it is laid out for this width.
    bool EditableInPlace() const;
    // The defaults and margins a document is made with now.
    std::vector<std::int64_t> Look() const;
    // Reads Text on at the document's end as the text from checkpoint From on (its byte offset
    // Base), recording checkpoints at Boundaries into Recorded; anchors are tagged AnchorTag
    // plus the checkpoints passed (or dropped when AnchorTag < 0). False, and the sections it
    // added stay for the caller to remove, when the text does not read on from there.
    bool ReadOn(std::string_view Text, int Base, const TParserCheckpoint& From, const std::vector<int>& Boundaries,
                std::vector<TParserCheckpoint>& Recorded, int AnchorTag);
    // The tags that act only on an empty document (BODY, BASEFONT) the last reading met.
    int BodyTagsRead() const { return m_parser.BodyTags(); }
    // A change of the document in place: while it lives the viewer is busy and paints nothing.
    class Edit {
    public:
        explicit Edit(THtmlView& View);
        ~Edit();
        Edit(const Edit&) = delete;
        Edit& operator=(const Edit&) = delete;
        // Lays the document out from section From on, gives the links from index LinksFrom
        // on their visited look and shows it; false when only a load gives the same (the
        // margins the document asks for changed).
        bool Finish(int From, std::size_t LinksFrom);

    private:
        THtmlView& m_view;
    };
    TAnchorList& Anchors() { return m_anchors; }
    // The document laid out from section From on for the width it is laid out for: its new
    // size, and the scroll bars.
    void LayOutFrom(int From);
    // The document's sections moved or changed size: it is Height rows high and MaxWidth wide.
    void SetDocumentSize(int Height, int MaxWidth) { setDocumentSize(Height, MaxWidth); }
    // The links from index From of the link list on take their visited look.
    void MarkVisitedLinks(std::size_t From) { markVisitedLinks(From); }
    // The width a layout for the control's size gives the document.
    int LayoutWidth() const { return layoutWidth(); }
    int PanelHeight() const { return panelHeight(); }
    // The rows kept around those shown beyond the margins (a table may paint past its rows).
    int RowSlack() const { return 2 * m_workMarginHeight + 64; }
    int WorkMarginHeight() const { return m_workMarginHeight; }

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

    // The size of a document Height rows high and MaxWidth wide as laid out, and the scroll bars.
    void setDocumentSize(int Height, int MaxWidth);
    // The links from index From of the link list on take their visited look.
    void markVisitedLinks(std::size_t From);
    // The default colours changed: the sections take them and are drawn again.
    void recolour();
    // What the document's owner is told.
    void wantShownRows();
    void wantAll(bool LaidOutNext);
    void viewMoved();
    void documentReplaced();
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
    DocumentOwner* m_owner = nullptr;
    // Boundaries the next HTML parse records checkpoints at, and where to.
    const std::vector<int>* m_boundaries = nullptr;
    std::vector<TParserCheckpoint>* m_recorded = nullptr;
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
