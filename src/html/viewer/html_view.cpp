/*
 * The viewer widget: it holds a section list drawn on its paint panel, with two scroll bars, and
 * loads HTML, plain text or a single image into it. A load runs LoadFile or LoadString, then
 * ParseCurrent, which resets the list, fonts, margins and anchors, runs the document parser and
 * lays out. Then finishLoad scrolls to the destination or the top, repaints and ends the
 * processing state. m_processing turns away a second load while one runs, and m_documentSerial
 * changes with every new, edited or cleared document. LoadRecording, ReadOn and Edit let an owner
 * record parser checkpoints and later read parts of a loaded document again in place.
 */
#include "html/viewer/html_view.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <limits>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QMetaObject>
#include <QTimer>

#include "html/document/font_obj.h"
#include "html/images/viewer_resources.h"
#include "html/parser/html_document_parse.h"
#include "html/parser/parse_error.h"
#include "html/sections/section.h"
#include "html/sections/table.h"
#include "html/utils/html_helpers.h"
#include "html/viewer/paint_panel.h"
#include "html/viewer/scroll_bar_32.h"
#include "html/viewer/source_names.h"
#include "platform/text.h"
#include "platform/paths.h"

namespace html {

namespace {

constexpr int kHoverIntervalMs = 200;
constexpr int kAutoScrollIntervalMs = 100;
// The longest "#dest" part FollowLink keeps, cut by Utf8Left.
constexpr std::size_t kMaxDestLength = 255;

} // namespace

// A null Res falls back to the shared resources.
THtmlView::THtmlView(QWidget* AOwner, std::shared_ptr<ViewerResources> Res, platform::Clock& Clock)
    : QWidget(AOwner), m_resources(Res ? std::move(Res) : ViewerResources::Shared()), m_clock(&Clock)
{
    resize(150, 150);
    setFocusPolicy(Qt::StrongFocus);
    m_parser.Sender = this;

    m_borderPanel = new QFrame(this);
    m_borderPanel->setObjectName("BorderPanel");
    m_borderPanel->setFrameShape(QFrame::NoFrame);
    m_borderPanel->setGeometry(rect());

    m_paintPanel = new TPaintPanel(this);
    m_paintPanel->setObjectName("PaintPanel");
    // The paint panel sits one pixel in, inside the border panel that covers the whole widget.
    m_paintPanel->move(1, 1);

    m_vScrollBar = new T32ScrollBar(Qt::Vertical, this);
    m_vScrollBar->setObjectName("VScrollBar");
    m_vScrollBar->setSingleStep(16);
    m_vScrollBar->setFocusPolicy(Qt::NoFocus);
    m_vScrollBar->hide();
    // At least 1, even when the scroll bar reports no width.
    m_scrollWidth = std::max(1, m_vScrollBar->sizeHint().width());
    // Scroll, timer and queued handlers here all run inside platform::guarded.
    connect(m_vScrollBar, &QScrollBar::valueChanged, this,
            [this](int v) { platform::guarded([&] { vScrolled(v); }); });

    m_hScrollBar = new T32ScrollBar(Qt::Horizontal, this);
    m_hScrollBar->setObjectName("HScrollBar");
    m_hScrollBar->setSingleStep(15);
    m_hScrollBar->setFocusPolicy(Qt::NoFocus);
    m_hScrollBar->hide();
    connect(m_hScrollBar, &QScrollBar::valueChanged, this,
            [this](int v) { platform::guarded([&] { hScrolled(v); }); });

    // The list draws on the paint panel and is reset first in the destructor, so the panel must
    // exist before the list does.
    m_list = std::make_unique<TSectionList>(this, m_paintPanel, m_resources, Clock);
    m_list->OnControlEnter = [this](TFormControlObj* c) { controlEntered(c); };
    // The document's background colour becomes the panel's Window palette colour.
    m_list->OnBackgroundChange = [this] {
        QPalette pal = m_paintPanel->palette();
        pal.setColor(QPalette::Window, platform::ToQColor(m_list->Background));
        m_paintPanel->setPalette(pal);
    };
    m_list->OwnExpandName = [this](const std::string& s) { return ExpandSourceName(s); };
    m_list->ImagesShown = true;

    // Each anchor is tagged with CheckpointsPassed, the number of checkpoints the parser has
    // passed, so it knows which part of a recorded document holds it.
    m_documentParser = [](THtmlParser& Parser, const std::string& Doc, TSectionList& List, TAnchorList& Anchors,
                          bool PlainText) {
        // Anchors are tagged with the part of the document they come from.
        TAnchorSink sink = [&Parser, &Anchors](const std::string& Name, TSectionBase* Section) {
            Anchors.AddObject(Name, Section, Parser.CheckpointsPassed());
        };
        if (PlainText)
            ParsePlainText(Parser, Doc, &List, sink);
        else
            ParseHtmlText(Parser, Doc, &List, Parser.OnMeta, Parser.OnSoundRequest, Parser.OnInclude, sink);
    };

    // The defaults go through the setters, so they take effect exactly as if a caller had set
    // them.
    SetDefBackground(platform::clBtnFace);
    SetDefFontColor(platform::clBtnText);
    SetDefHotSpotColor(platform::clBlue);
    SetDefVisitedLinkColor(platform::clPurple);
    SetDefOverLinkColor(platform::clBlue);
    SetVisitedMaxCount(50);
    SetDefFontSize(12);
    SetDefFontName("Times New Roman");
    SetDefPreFontName("Courier New");
    SetImageCacheCount(5);

    m_hoverTimer = new QTimer(this);
    m_hoverTimer->setInterval(kHoverIntervalMs);
    connect(m_hoverTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { HoverTimerTimer(); }); });
    m_autoScrollTimer = new QTimer(this);
    // 100 / 4: the auto-scroll timer ticks every 25 ms.
    m_autoScrollTimer->setInterval(kAutoScrollIntervalMs / 4);
    connect(m_autoScrollTimer, &QTimer::timeout, this, [this] { platform::guarded([this] { AutoScrollStep(); }); });

    UpdateBorder();
    m_constructing = false;
}

THtmlView::~THtmlView()
{
    // The timers stop first, so no tick runs into a half-destroyed view.
    m_hoverTimer->stop();
    m_autoScrollTimer->stop();
    // The document's controls live on the paint panel: the document goes first.
    m_list.reset();
}

// ---- events handed on ----------------------------------------------------------------------

void THtmlView::SetOnImageRequest(TGetImageEvent Handler) { m_list->GetImage = std::move(Handler); }

void THtmlView::SetOnObjectClick(TObjectClickEvent Handler) { m_list->OnObjectClick = std::move(Handler); }

void THtmlView::SetOnScript(TScriptEvent Handler) { m_list->ScriptEvent = std::move(Handler); }

void THtmlView::SetOnFormSubmit(TFormSubmitEvent Handler)
{
    m_onFormSubmit = std::move(Handler);
    // The list reports submits only while a handler exists; without one, OnSubmitForm is null.
    if (m_onFormSubmit)
        m_list->OnSubmitForm = [this](const std::string& Action, const std::string& Target, const std::string& EncType,
                                      const std::string& Method, platform::StringList Results) {
            formSubmitted(Action, Target, EncType, Method, std::move(Results));
        };
    else
        m_list->OnSubmitForm = nullptr;
}

void THtmlView::SetOnDragDrop(TDragDropEvent Handler)
{
    m_onDragDrop = std::move(Handler);
    // Drops are forwarded while either drag handler is set.
    m_paintPanel->SetDropForwarding(m_onDragDrop || m_onDragOver);
}

void THtmlView::SetOnDragOver(TDragOverEvent Handler)
{
    m_onDragOver = std::move(Handler);
    m_paintPanel->SetDropForwarding(m_onDragDrop || m_onDragOver);
}

void THtmlView::formSubmitted(const std::string& Action, const std::string& Target, const std::string& EncType,
                              const std::string& Method, platform::StringList Results)
{
    if (!m_onFormSubmit)
        return;
    // Delivered once the click that submitted has returned.
    QMetaObject::invokeMethod(
        this,
        [this, Action, Target, EncType, Method, Results = std::move(Results)]() mutable {
            // The queued call holds copies of the strings and takes Results; m_onFormSubmit is
            // checked again because it may be cleared before the call runs.
            platform::guarded([&] {
                if (m_onFormSubmit)
                    m_onFormSubmit(this, Action, Target, EncType, Method, std::move(Results));
            });
        },
        Qt::QueuedConnection);
}

void THtmlView::controlEntered(TFormControlObj* Control)
{
    QWidget* w = Control ? Control->TheControl() : nullptr;
    if (!w || !w->isVisible())
        return;
    const int row = w->y();
    // Example: in a panel 400 high, a control at y 390 is past 380, so the view scrolls to put
    // that row at y 200.
    if (row < 0 || row > panelHeight() - 20)
        ScrollTo(row + VScrollPos() - panelHeight() / 2);
}

// ---- loading ---------------------------------------------------------------------------------

void THtmlView::setProcessing(bool Value)
{
    // OnProcessing fires only on a real change.
    if (m_processing == Value)
        return;
    m_processing = Value;
    if (OnProcessing)
        OnProcessing(this, Value);
}

void THtmlView::LoadFromString(const std::string& S, const std::string& Reference)
{
    // An empty string leaves the current document as it is.
    if (S.empty())
        return;
    LoadString(S, Reference, 0);
}

std::vector<std::int64_t> THtmlView::Look() const
{
    // Equal vectors mean the same colours, size, options, margins, charset, image setting and face
    // names; the faces are compared by their std::hash values.
    return {std::int64_t(m_defFontColor), std::int64_t(m_defHotSpotColor), std::int64_t(m_defVisitedLinkColor),
            std::int64_t(m_defOverLinkColor), std::int64_t(m_defBackground), m_defFontSize, m_htOptions,
            m_marginWidth, m_marginHeight, m_list->Charset, m_list->ImagesShown,
            std::int64_t(std::hash<std::string>()(m_list->DefaultFace)),
            std::int64_t(std::hash<std::string>()(m_list->PreformattedFace))};
}

std::vector<TParserCheckpoint> THtmlView::LoadRecording(const std::string& S, const std::string& Reference,
                                                        const std::vector<int>& Boundaries)
{
    std::vector<TParserCheckpoint> recorded;
    // Forget clears both pointers on every exit, exceptions included, so they never outlive
    // Boundaries and recorded.
    struct Forget {
        THtmlView& v;
        ~Forget()
        {
            v.m_boundaries = nullptr;
            v.m_recorded = nullptr;
        }
    } forget{*this};
    m_boundaries = &Boundaries;
    m_recorded = &recorded;
    LoadFromString(S, Reference);
    // Only an HTML document keeps checkpoints; an empty S or a busy viewer records none either.
    if (m_fileType != 0)
        recorded.clear();
    return recorded;
}

bool THtmlView::EditableInPlace() const
{
    // A document can change in place only when it is idle, was parsed by the default HTML parser,
    // has no meta, refresh, sound, include or script handler, has sections, and was laid out for
    // the current width.
    return !m_processing && m_defaultParser && m_fileType == 0 && !OnMeta && !OnMetaRefresh && !OnSoundRequest &&
           !OnInclude && !m_list->ScriptEvent && m_list->Count() > 0 && m_list->LayoutWidth() == layoutWidth();
}

bool THtmlView::ReadOn(std::string_view Text, int Base, const TParserCheckpoint& From,
                       const std::vector<int>& Boundaries, std::vector<TParserCheckpoint>& Recorded, int AnchorTag)
{
    // The meta, sound and include hooks are dropped for this read, so a part read again does not
    // call them.
    m_parser.RecordCheckpoints(Boundaries, &Recorded);
    m_parser.OnMeta = nullptr;
    m_parser.OnSoundRequest = nullptr;
    m_parser.OnInclude = nullptr;
    TAnchorSink anchors = [this, AnchorTag](const std::string& Name, TSectionBase* Section) {
        // A negative AnchorTag drops anchors; otherwise, with AnchorTag 5, an anchor found after 2
        // checkpoints is tagged 7.
        if (AnchorTag >= 0)
            m_anchors.AddObject(Name, Section, AnchorTag + m_parser.CheckpointsPassed());
    };
    bool read = false;
    try {
        read = ResumeHtmlText(m_parser, Text, Base, From, m_list.get(), nullptr, nullptr, nullptr, anchors);
    } catch (const EParseError&) {
        // The text does not read on alone the way it reads in the whole document.
        read = false;
    } catch (const EProcessError&) {
        read = false;
    }
    m_parser.RecordCheckpoints({}, nullptr);
    return read;
}

THtmlView::Edit::Edit(THtmlView& View) : m_view(View)
{
    // Edit keeps the view busy with painting off during the change; a new serial marks the
    // document as changed, and a pending refresh is dropped.
    m_view.setProcessing(true);
    m_view.m_paintingSuspended = true;
    ++m_view.m_documentSerial;
    m_view.m_refreshDelay = 0;
}

THtmlView::Edit::~Edit()
{
    // Undone in reverse order, on every exit.
    m_view.m_paintingSuspended = false;
    m_view.setProcessing(false);
}

// Returns false, having changed nothing, when the head's BODY margins no longer give the working
// margins the rest of the document was laid out with.
bool THtmlView::Edit::Finish(int From, std::size_t LinksFrom)
{
    THtmlView& v = m_view;
    // BODY margins come from the head, which stayed.
    const int marginWidth = v.m_parser.MarginWidth >= 0 ? std::min(v.m_parser.MarginWidth, 200) : v.m_marginWidth;
    // Capped at 200, as ParseCurrent caps them.
    const int marginHeight = v.m_parser.MarginHeight >= 0 ? std::min(v.m_parser.MarginHeight, 200) : v.m_marginHeight;
    if (marginWidth != v.m_workMarginWidth || marginHeight != v.m_workMarginHeight)
        return false;
    v.m_title = v.m_parser.Title;
    v.m_base = v.m_parser.Base.empty() ? v.m_presetBase : v.m_parser.Base;
    v.m_baseTarget = v.m_parser.BaseTarget;
    // The old selection and caret may point into text that changed, so they are cleared.
    v.m_list->SelectionStart = -1;
    v.m_list->SelectionEnd = -1;
    v.m_caretPos = 0;
    v.m_selAnchor = -1;
    v.LayOutFrom(From);
    v.markVisitedLinks(LinksFrom);
    v.m_paintingSuspended = false;
    // With the current file passed as the old one and no destination, finishLoad keeps the scroll
    // position, or goes to the top when there is no file.
    v.finishLoad(std::string(), v.m_currentFile);
    return true;
}

void THtmlView::LoadString(const std::string& Source, const std::string& Reference, int FileType)
{
    // A load that arrives during another is ignored.
    if (m_processing)
        return;
    std::string name, dest;
    // The reference splits into a file name and a destination, which finishLoad scrolls to.
    SplitReference(Reference, name, dest);
    m_refreshDelay = 0;
    const std::string oldFile = m_currentFile;
    m_currentFile = ExpandFileName(name);
    m_fileType = FileType;
    {
        m_paintingSuspended = true;
        // Painting is suspended during the parse; the guard resumes it even when ParseCurrent
        // throws, and finishLoad then does not run.
        struct Resume {
            bool& flag;
            ~Resume() { flag = false; }
        } resume{m_paintingSuspended};
        ParseCurrent(Source);
        checkVisitedLinks();
    }
    finishLoad(dest, oldFile);
}

void THtmlView::finishLoad(const std::string& Dest, const std::string& OldFile)
{
    if (Dest.empty() || !ScrollToAnchor(Dest)) {
        // A new or unnamed document starts at the top left; the same file loaded again keeps its
        // row.
        if (m_currentFile != OldFile || m_currentFile.empty()) {
            ScrollTo(0);
            m_hScrollBar->SetPosition(0);
        } else {
            ScrollTo(VScrollPos());
        }
    }
    m_paintPanel->update();
    setProcessing(false);
    // Reported only after processing ends, and only for a delay above 0.
    if (m_refreshDelay > 0 && OnMetaRefresh)
        OnMetaRefresh(this, m_refreshDelay, m_refreshUrl);
}

void THtmlView::LoadFile(const std::string& FileName, int FileType)
{
    std::string name, dest;
    SplitReference(FileName, name, dest);
    const std::string full = ExpandFileName(name);
    const QString path = platform::JoinPath(QStringLiteral("/"), std::string_view(full));
    // The file must exist as a regular file; otherwise EInOutError is thrown before any state of
    // the view changes.
    if (full.empty() || !QFileInfo(path).isFile())
        throw EInOutError("Can't locate file: " + name);
    // An image file's document is built directly (see buildPictureDocument), so a name with
    // quotes or angle brackets cannot turn into markup.
    std::string doc;
    // A picture file (type 2) is not read here; buildPictureDocument only names it.
    if (FileType != 2) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError("Can't locate file: " + name);
        const QByteArray bytes = f.readAll();
        doc.assign(bytes.constData(), std::size_t(bytes.size()));
    }
    if (m_processing)
        return;
    m_refreshDelay = 0;
    const std::string oldFile = m_currentFile;
    m_currentFile = full;
    m_fileType = FileType;
    {
        m_paintingSuspended = true;
        struct Resume {
            bool& flag;
            ~Resume() { flag = false; }
        } resume{m_paintingSuspended};
        ParseCurrent(doc);
        checkVisitedLinks();
    }
    finishLoad(dest, oldFile);
}

void THtmlView::loadWithHistory(const std::string& FileName, int FileType)
{
    if (m_processing || FileName.empty())
        return;
    const std::string oldName = m_currentFile;
    const std::string oldTitle = m_title;
    const int oldType = m_fileType;
    // Taken before the load, as the entry to return to.
    const std::int32_t oldPos = Position();
    LoadFile(FileName, FileType);
    // History grows only when the file or its type changed; a LoadFile that throws passes through
    // here and pushes nothing.
    if (!platform::SameText(oldName, m_currentFile) || oldType != m_fileType)
        PushHistory(oldName, oldTitle, oldType, oldPos);
}

void THtmlView::LoadFromFile(const std::string& FileName) { loadWithHistory(FileName, 0); }

void THtmlView::LoadPictureFile(const std::string& FileName) { loadWithHistory(FileName, 2); }

void THtmlView::ParseCurrent(const std::string& Doc)
{
    if (m_processing)
        return;
    // Done ends the processing state on every exit, including those that throw.
    setProcessing(true);
    struct Done {
        THtmlView* v;
        ~Done() { v->setProcessing(false); }
    } done{this};
    m_refreshDelay = 0;
    // The owner hears of the replacement before the list is cleared.
    ++m_documentSerial;
    documentReplaced();
    m_list->Clear();
    TStringBitmapList& cache = m_resources->Cache();
    // The image cache size is applied again for each new document.
    cache.MaxCache = m_imageCacheCount;
    cache.BumpAndCheck();
    // Fonts and colours are set before parsing, because the sections take their defaults from the
    // list.
    m_list->SetFonts(DefFontName(), DefPreFontName(), m_defFontSize, m_defFontColor, m_defHotSpotColor,
                     m_defVisitedLinkColor, m_defOverLinkColor, m_defBackground, (m_htOptions & htOverLinksActive) != 0);
    m_list->ShowDummyCaret = (m_htOptions & htShowDummyCaret) != 0;
    m_anchors.Clear();
    // The working margins start at the viewer's own, and BODY margins replace them after the
    // parse.
    m_workMarginWidth = m_marginWidth;
    m_workMarginHeight = m_marginHeight;
    m_list->MarginHeight = m_workMarginHeight;
    m_docHeight = 0;
    m_caretPos = 0;
    m_selAnchor = -1;
    if (OnSoundRequest)
        OnSoundRequest(this, "", 0, true);
    m_parser.Title.clear();
    m_parser.Base.clear();
    m_parser.BaseTarget.clear();
    m_parser.MarginWidth = -1;
    m_parser.MarginHeight = -1;
    m_parser.OnMeta = [this](QObject*, const std::string& HttpEq, const std::string& Name, const std::string& Content) {
        DoMetaRefresh(HttpEq, Name, Content);
    };
    m_parser.OnSoundRequest = OnSoundRequest;
    m_parser.OnInclude = OnInclude;
    // Checkpoints are recorded only while LoadRecording runs, and only for HTML read by the
    // default parser.
    if (m_boundaries && m_fileType == 0 && m_defaultParser)
        m_parser.RecordCheckpoints(*m_boundaries, m_recorded);
    try {
        if (m_fileType == 2)
            buildPictureDocument(m_currentFile);
        else if (m_documentParser)
            m_documentParser(m_parser, Doc, *m_list, m_anchors, m_fileType == 1);
    } catch (...) {
        // Anchors come only from a complete parse: those of an unfinished one may name
        // sections that the error freed.
        m_anchors.Clear();
        // The failed parse's recorded checkpoints are dropped too, and recording is switched off
        // before the error goes on.
        if (m_recorded)
            m_recorded->clear();
        m_parser.RecordCheckpoints({}, nullptr);
        throw;
    }
    m_parser.RecordCheckpoints({}, nullptr);
    // BODY MARGINWIDTH and MARGINHEIGHT replace the working margins of this document.
    if (m_parser.MarginWidth >= 0)
        m_workMarginWidth = std::min(m_parser.MarginWidth, 200);
    if (m_parser.MarginHeight >= 0)
        m_workMarginHeight = std::min(m_parser.MarginHeight, 200);
    // An empty result still lays out, so the scroll state fits an empty document; title and base
    // are then cleared instead of taken from the parser.
    if (m_list->Count() > 0) {
        m_title = m_parser.Title;
        m_base = m_parser.Base.empty() ? m_presetBase : m_parser.Base;
        m_baseTarget = m_parser.BaseTarget;
        m_list->GetBackgroundBitmap();
        Layout();
        m_paintPanel->update();
    } else {
        m_title.clear();
        m_base.clear();
        m_baseTarget.clear();
        Layout();
    }
}

// The document an image file shows: one paragraph holding one image of that source, as the
// tag <IMG SRC="file"> gives.
void THtmlView::buildPictureDocument(const std::string& FileName)
{
    TMyFont font;
    font.SetName(m_list->DefaultFace);
    // 12 * size / 12 is the size itself, with 1 as the minimum: a default size of 0 gives 1.
    font.SetSize(std::max(1, 12 * m_list->DefaultSize / 12));
    font.SetColor(m_list->DefaultColour);
    font.SetCharset(m_list->Charset);
    auto section = std::make_unique<TSection>(m_list.get(), 0, font, TUrlTarget(), 1);
    TAttributeList attributes;
    attributes.Emplace(AttrSymb::Src, 0, FileName);
    section->AddImage(attributes, 0, false);
    section->Finish();
    m_list->Add(std::move(section));
}

void THtmlView::DoMetaRefresh(const std::string& HttpEq, const std::string& Name, const std::string& Content)
{
    if (OnMeta)
        OnMeta(this, HttpEq, Name, Content);
    // Every meta goes to OnMeta; only an http-equiv "refresh" (in any case) is parsed, and only
    // while OnMetaRefresh is set.
    if (!OnMetaRefresh || !platform::SameText(HttpEq, "refresh"))
        return;
    int delay = -1;
    std::string url;
    ParseMetaRefresh(Content, delay, url);
    // Content without a valid delay leaves the refresh unset; finishLoad reports a stored one.
    if (delay < 0)
        return;
    m_refreshDelay = delay;
    m_refreshUrl = url;
}

// ---- anchors, links, visited, history --------------------------------------------------------

bool THtmlView::ScrollToAnchor(const std::string& Dest)
{
    if (Dest.empty())
        return false;
    // "#Top" and "top" both look up "TOP", because the name is matched in upper case.
    std::string name = Dest[0] == '#' ? Dest.substr(1) : Dest;
    name = platform::UpperCase(name);
    TSectionBase* section = nullptr;
    if (!m_anchors.Find(name, section) || !section)
        return false;
    // When found, the section's top row goes to the top of the view at the left edge, and
    // "file#NAME" joins the visited links.
    ScrollTo(section->TopY);
    m_hScrollBar->SetPosition(0);
    AddVisitedLink(m_currentFile + "#" + name);
    return true;
}

bool THtmlView::HotSpotClick(const std::string& URL)
{
    bool handled = false;
    if (OnHotSpotClick)
        OnHotSpotClick(this, URL, handled);
    return handled;
}

void THtmlView::FollowLink()
{
    const std::string url = m_url;
    // A handler that sets handled takes over the click, and nothing more happens here.
    if (HotSpotClick(url))
        return;
    const std::string oldFile = m_currentFile;
    const std::string oldTitle = m_title;
    const int oldType = m_fileType;
    const std::int32_t oldPos = Position();
    // A "#name" link stays in this document; history grows only when the anchor exists.
    if (!url.empty() && url[0] == '#') {
        if (ScrollToAnchor(url)) {
            PushHistory(oldFile, oldTitle, oldType, oldPos);
            AddVisitedLink(m_currentFile + url);
        }
        return;
    }
    std::string name = url, dest;
    // "b.htm#top" gives the name "b.htm" and the destination "#top".
    if (const std::size_t hash = url.find('#'); hash != std::string::npos) {
        name = url.substr(0, hash);
        dest = platform::Utf8Left(std::string_view(url).substr(hash), kMaxDestLength);
    }
    name = ExpandSourceName(name);
    std::string ext;
    const std::size_t dot = name.rfind('.');
    const std::size_t slash = name.find_last_of("/\\");
    // The extension counts only after the last slash; it is upper-cased and cut to 5 characters,
    // so "b.htm" gives ".HTM".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        ext = platform::UpperCase(name.substr(dot)).substr(0, 5);
    if (ext == ".HTM" || ext == ".HTML") {
        // Another file is loaded with history; the same file only scrolls, and only when the
        // destination exists.
        if (!platform::SameText(name, m_currentFile)) {
            LoadFromFile(name + dest);
            AddVisitedLink(name + dest);
        } else if (ScrollToAnchor(dest)) {
            PushHistory(oldFile, oldTitle, oldType, oldPos);
            AddVisitedLink(name + dest);
        }
    } else if (ext == ".BMP" || ext == ".GIF" || ext == ".JPG" || ext == ".JPEG" || ext == ".PNG") {
        // A picture link is shown alone and its destination is dropped; any other extension does
        // nothing.
        LoadPictureFile(name);
    }
}

std::string THtmlView::ExpandSourceName(const std::string& Name)
{
    // A file URL names a full path of this system: "file:///tmp/a" is /tmp/a.
    if (platform::UpperCase(Name.substr(0, 8)) == "FILE:///")
        return ExpandFileName(ReplaceChar('\\', '/', DosName(Name.substr(7))));
    // Otherwise the name is mapped against the server root, with backslashes made slashes; a
    // leading slash means a full path, and "X:" a drive path returned unchanged.
    std::string s = ReplaceChar('\\', '/', ServerName(Name, m_serverRoot));
    if (!s.empty() && s[0] == '/')
        return ExpandFileName(s);
    if (s.size() >= 2 && s[1] == ':')
        return s;
    // A base of "DosPath" (in any case) expands the name alone; otherwise the name is joined to
    // the base's folder, or to the current file's folder when there is no base.
    if (platform::SameText(m_base, "DosPath"))
        return ExpandFileName(s);
    std::string folder;
    if (!m_base.empty())
        folder = FolderOf(ReplaceChar('\\', '/', DosName(m_base)));
    else
        folder = FolderOf(m_currentFile);
    if (folder.empty())
        return ExpandFileName(s);
    const QString joined = platform::JoinPath(platform::FromUtf8(folder), std::string_view(s));
    return ExpandFileName(platform::ToUtf8(joined));
}

// A link as the visited list holds it: expanded, a bare "#dest" taken as this document's.
std::string THtmlView::visitedFormOf(const std::string& Url)
{
    // "#x" becomes this document's file plus "#x"; otherwise only the part before "#" is expanded.
    if (!Url.empty() && Url[0] == '#')
        return CurrentFile() + Url;
    const std::size_t hash = Url.find('#');
    if (hash == std::string::npos)
        return ExpandSourceName(Url);
    return ExpandSourceName(Url.substr(0, hash)) + Url.substr(hash);
}

void THtmlView::checkVisitedLinks() { markVisitedLinks(0); }

void THtmlView::markVisitedLinks(std::size_t From)
{
    // From lets an in-place edit mark only the links it added; nothing is marked while the visited
    // list is empty.
    if (m_visited.List().empty())
        return;
    for (std::size_t i = From; i < m_list->LinkList.size(); ++i)
        if (m_visited.Contains(visitedFormOf(m_list->LinkList[i]->UrlTarget.Url)))
            m_list->LinkList[i]->SetVisited(true);
}

void THtmlView::AddVisitedLink(const std::string& S)
{
    // Only a new entry changes links, which match it case-insensitively.
    if (m_visited.Add(S) != VisitedLinks::Added::New)
        return;
    for (TFontObj* link : m_list->LinkList)
        if (platform::SameText(visitedFormOf(link->UrlTarget.Url), S))
            link->SetVisited(true);
    m_paintPanel->update();
}

void THtmlView::PushHistory(const std::string& FileName, const std::string& Title, int FileType, std::int32_t Pos)
{
    // Push gets both the page left and the page now shown; OnHistoryChange runs only when Push
    // reports a change.
    if (m_history.Push(FileName, Title, FileType, Pos, m_currentFile, m_title, m_fileType, Position()) &&
        OnHistoryChange)
        OnHistoryChange(this);
}

void THtmlView::SetHistoryMaxCount(int Value)
{
    if (m_history.SetMaxCount(Value) && OnHistoryChange)
        OnHistoryChange(this);
}

void THtmlView::SetVisitedMaxCount(int Value)
{
    const int old = m_visited.MaxCount();
    m_visited.SetMaxCount(Value);
    // Turning the list off clears every link's visited mark; other changes keep the marks.
    if (m_visited.MaxCount() == 0 && old != 0) {
        for (TFontObj* link : m_list->LinkList)
            link->SetVisited(false);
        m_paintPanel->update();
    }
}

// ---- selection -------------------------------------------------------------------------------

void THtmlView::SelectAll()
{
    if (m_list->Count() == 0 || m_noSelect)
        return;
    // wantAll(false) asks for every part whole before the end position is read.
    wantAll(false);
    const TSectionBase* last = m_list->Items(m_list->Count() - 1);
    m_list->SelectionStart = 0;
    // The selection runs from 0 to the end of the last section's text.
    m_list->SelectionEnd = last->FirstPosition + last->TextLength;
    m_paintPanel->update();
}

std::string THtmlView::GetSelText()
{
    // The owner readies the selected parts before the text is read.
    if (m_owner)
        m_owner->SelectionWanted();
    return m_list->GetSelText();
}

void THtmlView::CopyToClipboard()
{
    const std::string text = GetSelText();
    // An empty selection leaves the clipboard as it was.
    if (text.empty())
        return;
    QGuiApplication::clipboard()->setText(platform::FromUtf8(text));
}

void THtmlView::SetNoSelect(bool Value)
{
    m_noSelect = Value;
    // Turning NoSelect on clears the selection; turning it off selects nothing.
    if (Value) {
        m_list->SelectionStart = -1;
        m_list->SelectionEnd = -1;
        m_paintPanel->update();
    }
}

// ---- clearing --------------------------------------------------------------------------------

void THtmlView::Clear()
{
    // Ignored during a load; as in ParseCurrent, the serial changes and the owner hears before the
    // list is cleared.
    if (m_processing)
        return;
    m_hoverTimer->stop();
    ++m_documentSerial;
    documentReplaced();
    m_list->Clear();
    // The empty document takes the default fonts and colours, background included.
    m_list->SetFonts(DefFontName(), DefPreFontName(), m_defFontSize, m_defFontColor, m_defHotSpotColor,
                     m_defVisitedLinkColor, m_defOverLinkColor, m_defBackground, (m_htOptions & htOverLinksActive) != 0);
    m_anchors.Clear();
    m_base.clear();
    m_baseTarget.clear();
    m_currentFile.clear();
    m_title.clear();
    m_docHeight = 0;
    m_docWidth = 0;
    m_vScrollBar->SetParams(0, 0, 0, panelHeight() + 1);
    m_list->SetYOffset(0);
    // Both scroll bars go back to the start and are hidden.
    m_vScrollBar->hide();
    m_hScrollBar->SetPosition(0);
    m_hScrollBar->hide();
    m_caretPos = 0;
    m_selAnchor = -1;
    if (OnSoundRequest)
        OnSoundRequest(this, "", 0, true);
    m_paintPanel->update();
}

} // namespace html
