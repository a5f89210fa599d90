/*
 * Implements the document root on top of TCell. Pictures come through FetchImageBitmap, which
 * tries the resources' cache first, then the viewer's image request or the file system, and caches
 * what loads. Every full or partial layout runs between beforeLayout and afterLayout, which stop
 * and restart the animation timer and size and hide form controls. Partial layout (LayoutFrom,
 * LayoutRange, MoveFrom) starts from where StartOf places a section. Draw pauses the timer, and
 * the timer advances only GIFs the last paint drew. Animated images sit in a vector plus an index
 * map, so adding ignores duplicates and removal takes constant time.
 */
#include "html/document/section_list.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "html/document/font_obj.h"
#include "html/document/form_control_obj.h"
#include "html/document/image_obj.h"
#include "html/gif/viewer_gif_image.h"
#include "html/images/image_cache.h"
#include "html/images/image_loading.h"
#include "html/images/viewer_resources.h"
#include "html/utils/sel_text.h"
#include "html/utils/transparency.h"
#include "platform/text.h"
#include "platform/exception.h"
#include "platform/paths.h"

namespace html {

namespace {

constexpr int kAnimationIntervalMs = 50;
// Column that HideControls moves focused-document controls to, instead of hiding them.
constexpr int kOutOfSightX = -4000;

// A view, not a copy: it is valid only while the array lives and is unchanged.
std::string_view bytesView(const QByteArray& a) { return std::string_view(a.constData(), std::size_t(a.size())); }

platform::TColor topLeftColor(const QImage& image)
{
    // The top-left pixel serves as the transparent colour when a mask must be built.
    return platform::QColorToColor(QColor(image.pixel(0, 0)));
}

// The file of an image name: an absolute name from the root, any other from the working
// folder; either way each existing component is found without regard to case, as the
// document's names expect.
QString imageFile(const std::string& name)
{
    // If the name does not start with a digit-free character other than a separator (first != 0),
    // it is taken from the root. An empty or all-separator name gives npos, so the root itself is
    // used. "/img/a.gif" gives first 1 and joins "/" with "img/a.gif"; "a.gif" gives 0 and joins
    // the working folder.
    const std::size_t first = name.find_first_not_of("/\\");
    if (first != 0)
        return platform::JoinPath(QStringLiteral("/"), std::string_view(name).substr(std::min(first, name.size())));
    return platform::JoinPath(QDir::currentPath(), std::string_view(name));
}

bool isGifExtension(const std::string& name)
{
    // Only the text after the last dot counts, so "a.tar.gif" matches, and a name without a dot
    // does not.
    const std::size_t dot = name.rfind('.');
    return dot != std::string::npos && platform::SameText(name.substr(dot), ".gif");
}

} // namespace

const QByteArray* ViewerWaitStream()
{
    // The address is the signal: FetchImageBitmap compares pointers, so a handler must return this
    // very pointer, because an empty array of its own means "no picture".
    static const QByteArray wait;
    return &wait;
}

TSectionList::TSectionList(QObject* AOwner, QWidget* APaintPanel, std::shared_ptr<ViewerResources> Res,
                           platform::Clock& clock)
    : TCell(this), TheOwner(AOwner), PaintPanel(APaintPanel), m_resources(Res ? std::move(Res) : ViewerResources::Shared()),
      m_clock(&clock)
{
}

TSectionList::~TSectionList() { Clear(); }

void TSectionList::Clear()
{
    BackgroundPicture = Picture();
    BackgroundMask = QImage();
    // The key is cleared after its use is given back, so a second Clear, or SetBackgroundBitmap,
    // does not give it back twice.
    if (!m_backgroundKey.empty()) {
        m_resources->Cache().DecUsage(m_backgroundKey);
        m_backgroundKey.clear();
    }
    BackgroundSource.clear();
    BackgroundFetched = false;
    m_timer.reset();
    SelectionStart = -1;
    SelectionEnd = -1;
    Maps.Clear();
    m_animated.clear();
    m_animatedIndex.clear();
    PendingImages.clear();
    LinkUnderMouse = nullptr;
    ImageUnderMouse = nullptr;
    LinkList.clear();
    TFreeList<TSectionBase>::Clear();
    forgetRows();
    Forms.Clear();
    FormControls.clear();
    YValue = 0;
    StartCurs = 0;
    Len = 0;
}

void TSectionList::SetFonts(const std::string& Name, const std::string& PreName, int Size, platform::TColor Color,
                            platform::TColor HotSpot, platform::TColor Visited, platform::TColor OverLink,
                            platform::TColor ABackground, bool OverLinksActive)
{
    // Faces are cut to MaxFaceChars. Fonts are updated before the background is set, and setting
    // the background calls OnBackgroundChange.
    DefaultFace = platform::Utf8Left(Name, MaxFaceChars);
    PreformattedFace = platform::Utf8Left(PreName, MaxFaceChars);
    DefaultSize = Size;
    DefaultColour = Color;
    LinkColour = HotSpot;
    VisitedColour = Visited;
    HoverColour = OverLink;
    HoverLinks = OverLinksActive;
    UpdateFonts();
    SetBackground(ABackground);
}

void TSectionList::SetBackground(platform::TColor ABackground)
{
    Background = ABackground;
    // Fires on every call, even with the same colour.
    if (OnBackgroundChange)
        OnBackgroundChange();
}

void TSectionList::SetBackgroundBitmap(const std::string& Name)
{
    BackgroundSource = Name;
    BackgroundPicture = Picture();
    BackgroundMask = QImage();
    if (!m_backgroundKey.empty()) {
        m_resources->Cache().DecUsage(m_backgroundKey);
        m_backgroundKey.clear();
    }
    // Nothing is loaded here; the reset flag lets the next GetBackgroundBitmap fetch the new
    // source.
    BackgroundFetched = false;
}

ThtmlForm* TSectionList::AddForm(const TAttributeList& L) { return Forms.Add(std::make_unique<ThtmlForm>(this, L)); }

Picture TSectionList::FetchImageBitmap(const std::string& Name, int& Transparent, bool& FromCache, bool& Delay,
                                       QImage& Mask)
{
    // The outputs are reset first, so every early return reports no cache hit, no delay and no
    // mask. Transparent is in-out and left untouched on those returns.
    FromCache = false;
    Delay = false;
    Mask = QImage();
    if (Name.empty())
        return {};
    const std::string key = ImageCacheKey(Name);
    if (key.empty())
        return {};
    TStringBitmapList& cache = m_resources->Cache();
    const int index = cache.IndexOf(key);
    // On a cache hit with Transp 2, Transparent becomes 2. If the caller asks for 1 and the entry
    // has no mask, one is built once and stored in the entry for later hits. A cached animated
    // picture has no bitmap and returns without a mask.
    if (index >= 0) {
        Picture cached = cache.GetImage(index);
        FromCache = true;
        if (const QImage* bmp = cached.Bitmap()) {
            TBitmapItem* item = cache.Objects(index);
            if (item->Transp == 2) {
                Transparent = 2;
            } else if (Transparent == 1 && item->Mask.isNull()) {
                item->Mask = GetImageMask(*bmp, true, topLeftColor(*bmp));
                item->Transp = 1;
            }
            Mask = item->Mask;
        }
        return cached;
    }

    const ColorSetup& colors = m_resources->Colors();
    std::unique_ptr<TViewerGIFImage> gif;
    bool singleFrame = true;
    Picture pic;
    if (GetImage) {
        const QByteArray* stream = nullptr;
        GetImage(TheOwner, Name, stream);
        // Compared by pointer: a delayed picture returns null with Delay set, and nothing is
        // cached, so a later call asks again.
        if (stream == ViewerWaitStream()) {
            Delay = true;
            return {};
        }
        if (!stream || stream->isEmpty())
            return {};
        // A stream is recognised as GIF by its signature, and a file by its extension. A null
        // result from the GIF loader falls through to the general loader.
        if (stream->startsWith("GIF8"))
            gif = LoadGifFromStream(singleFrame, bytesView(*stream), *m_clock);
        if (!gif)
            pic = LoadImageFromStream(*stream, Transparent, Mask, colors);
    } else {
        const QString file = imageFile(Name);
        if (isGifExtension(Name))
            gif = LoadGifFromFile(file, singleFrame, *m_clock);
        if (!gif)
            pic = LoadImageFromFile(file, Transparent, Mask, colors);
    }
    if (gif) {
        // A single-frame GIF becomes a plain bitmap, masked by its own transparency (kind 2) or by
        // its top-left colour when kind 1 was asked for. A GIF with several frames stays a GIF
        // picture.
        if (singleFrame) {
            const QImage bitmap = gif->GetBitmap();
            if (gif->HasTransparency() && gif->GetMaskImage()) {
                Mask = *gif->GetMaskImage();
                Transparent = 2;
            } else if (Transparent == 1 && !bitmap.isNull()) {
                Mask = GetImageMask(bitmap, true, topLeftColor(bitmap));
            }
            pic = bitmap.isNull() ? Picture() : Picture(bitmap);
        } else {
            pic = Picture(std::shared_ptr<TViewerGIFImage>(std::move(gif)));
        }
    }
    // Failed loads are not cached, so they are retried.
    if (pic.IsNull())
        return {};
    // The entry's kind is 0 when there is no mask. For example, kind 1 asked with no mask built
    // stores 0, and a later hit asking 1 builds the mask at the branch above.
    cache.AddObject(key, std::make_unique<TBitmapItem>(pic, Mask, Mask.isNull() ? 0 : Transparent));
    return pic;
}

void TSectionList::GetBackgroundBitmap()
{
    // Skipped when images are off, when there is no source, or when a fetch was already tried or a
    // picture is present.
    if (!ImagesShown || BackgroundSource.empty() || BackgroundFetched || !BackgroundPicture.IsNull())
        return;
    const std::string name = ExpandImageName(BackgroundSource);
    int transparent = 0;
    bool fromCache = false, delay = false;
    QImage mask;
    Picture pic = FetchImageBitmap(name, transparent, fromCache, delay, mask);
    if (delay) {
        // The background waits under its uppercased name with no image. The tried flag below is
        // set anyway, so only SetBackgroundBitmap or Clear leads to another fetch.
        PendingImages.push_back({platform::UpperCase(name), nullptr});
    } else if (pic.IsBitmap() || pic.GpImage()) {
        BackgroundPicture = pic;
        BackgroundMask = mask;
        // The key is kept so that Clear and SetBackgroundBitmap give back the use.
        m_backgroundKey = ImageCacheKey(name);
    } else if (!pic.IsNull()) {
        // An animated GIF is no background; the use the fetch counted is given back.
        m_resources->Cache().DecUsage(ImageCacheKey(name));
    }
    BackgroundFetched = true;
}

int TSectionList::GetSelLength()
{
    // An empty or reversed selection has no length.
    if (SelectionEnd <= SelectionStart)
        return 0;
    // The length is found by running the copy pass with a counting collector in place of a real
    // one.
    SelTextCount counter;
    SelectionCopier = &counter;
    CopyToClipboard();
    SelectionCopier = nullptr;
    return counter.Terminate();
}

std::string TSectionList::GetSelText()
{
    const int length = GetSelLength();
    if (length <= 0)
        return {};
    // A second copy pass fills a buffer one larger than the counted length. The selection must not
    // change between the two passes. The last unit of Terminate's count is dropped, so 6 gives 5
    // characters.
    std::string buffer(std::size_t(length) + 1, '\0');
    SelTextBuf copier(buffer.data(), length + 1);
    SelectionCopier = &copier;
    CopyToClipboard();
    SelectionCopier = nullptr;
    const int written = copier.Terminate();
    buffer.resize(std::size_t(std::max(0, written - 1)));
    return buffer;
}

bool TSectionList::GetURL(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& ATitle)
{
    // Both hover pointers are cleared so that the cell's hit test can set the new ones. The old
    // values are kept for comparison.
    TFontObj* oldLink = LinkUnderMouse;
    TImageObj* oldImage = ImageUnderMouse;
    LinkUnderMouse = nullptr;
    ImageUnderMouse = nullptr;
    const bool result = TCell::GetURL(X, Y, UrlTarg, FormControl, ATitle);
    bool repaint = false;
    // Link hover changes only while HoverLinks is on, but LinkUnderMouse is tracked either way.
    // Image hover always changes. A link and an image change together cause one repaint.
    if (HoverLinks && LinkUnderMouse != oldLink) {
        if (oldLink)
            oldLink->SetHover(false);
        if (LinkUnderMouse)
            LinkUnderMouse->SetHover(true);
        repaint = true;
    }
    if (ImageUnderMouse != oldImage) {
        if (oldImage)
            oldImage->SetHover(false);
        if (ImageUnderMouse)
            ImageUnderMouse->SetHover(true);
        repaint = true;
    }
    if (repaint)
        InvalidatePanel();
    return result;
}

void TSectionList::LeaveControl()
{
    // Nothing hovered means no repaint.
    if (!LinkUnderMouse && !ImageUnderMouse)
        return;
    if (LinkUnderMouse)
        LinkUnderMouse->SetHover(false);
    if (ImageUnderMouse)
        ImageUnderMouse->SetHover(false);
    LinkUnderMouse = nullptr;
    ImageUnderMouse = nullptr;
    InvalidatePanel();
}

void TSectionList::SetYOffset(int Y)
{
    if (Y == ScrollY)
        return;
    ScrollY = Y;
    // Every control counts as unplaced, and the next Draw hides those its paint does not place
    // again.
    ControlsToHide = true;
    for (TFormControlObj* c : FormControls)
        c->Placed = false;
}

void TSectionList::startAnimations()
{
    for (TImageObj* img : m_animated) {
        if (TViewerGIFImage* gif = img->Image.Gif()) {
            gif->SelectFrame(1);
            gif->EnableAnimation(false);
            gif->EnableAnimation(true);
        }
    }
}

void TSectionList::beforeLayout()
{
    // The timer is paused so frames do not advance during layout. Form sizes are set before any
    // section is laid out.
    if (m_timer)
        m_timer->stop();
    for (const auto& form : Forms)
        form->SetSizes();
}

void TSectionList::afterLayout()
{
    startAnimations();
    // The timer is created on the first layout. The timer is the connection's context, so the
    // connection ends when the timer is reset.
    if (!m_timer) {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(kAnimationIntervalMs);
        QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { platform::guarded([this] { AnimationTimer(); }); });
    }
    // The timer runs only when there are animated images. Controls not placed by a paint are
    // hidden right away.
    if (!m_animated.empty())
        m_timer->start();
    HideControls();
}

int TSectionList::LayoutDocument(int Y, int Width, int& MaxWidth, int& Curs)
{
    beforeLayout();
    const int height = TCell::LayoutDocument(Y, Width, MaxWidth, Curs);
    afterLayout();
    return height;
}

void TSectionList::StartOf(int Index, int& Y, int& Curs) const
{
    // Section 0 starts at the cell's own start; any other section starts just past the one before
    // it. For example, TopY 200, FlowHeight 40, FirstPosition 50 and TextLength 10 give Y 240 and
    // Curs 60.
    if (Index <= 0) {
        Y = YValue;
        Curs = StartCurs;
        return;
    }
    const TSectionBase* before = Items(Index - 1);
    Y = before->TopY + before->FlowHeight;
    Curs = before->FirstPosition + before->TextLength;
}

int TSectionList::LayoutFrom(int From, int Width, int& MaxWidth, int& Curs)
{
    beforeLayout();
    int y = 0, laidOutWidth = 0;
    LayoutRange(From, Count(), Width, y, Curs, laidOutWidth);
    MaxWidth = 0;
    // Sections before From keep their stored widths, so MaxWidth covers the whole document.
    for (const auto& s : *this)
        MaxWidth = std::max(MaxWidth, s->LaidOutWidth);
    Len = Curs - StartCurs;
    // A float can reach below the last section. With YValue 0, a bottom at 500 and an image bottom
    // at 650, the height is 650.
    const int height = std::max(y - YValue, IMgr->ImageBottom() - YValue);
    afterLayout();
    return height;
}

void TSectionList::LayoutRange(int From, int To, int Width, int& Bottom, int& Curs, int& MaxWidth)
{
    // The indent manager starts empty, which is right only when the sections before From left no
    // indents or floats.
    IMgr->Clear();
    IMgr->Reset(0, Width);
    int y = 0;
    StartOf(From, y, Curs);
    MaxWidth = 0;
    for (int i = From; i < To; ++i) {
        TSectionBase* s = Items(i);
        int sectionWidth = 0;
        const int top = y;
        y += s->LayoutContent(top, *IMgr, sectionWidth, Curs);
        s->TopY = top;
        s->LaidOutWidth = sectionWidth;
        // True only when both indent lists are empty and CurrentID is 0.
        s->IndentsClearAfter = IMgr->L.Empty() && IMgr->R.Empty() && IMgr->CurrentID == 0;
        MaxWidth = std::max(MaxWidth, sectionWidth);
    }
    Bottom = y;
    // forgetRows follows every change to section positions or order: Clear, this range layout,
    // MoveFrom, SwapSections and RemoveRange.
    forgetRows();
}

void TSectionList::MoveFrom(int From, int DY, int DCurs)
{
    // A zero move returns early, and a negative From counts as 0.
    if (DY == 0 && DCurs == 0)
        return;
    for (int i = std::max(0, From); i < Count(); ++i)
        Items(i)->MoveBy(DY, DCurs);
    forgetRows();
}

void TSectionList::SwapSections(int A, int B)
{
    TFreeList<TSectionBase>::Swap(A, B);
    forgetRows();
}

void TSectionList::RemoveRange(int From, int To, int FormFrom, int FormTo, int MapFrom, int MapTo)
{
    // Hover is turned off and dropped before the sections go, so neither pointer can be left on a
    // removed run. The form and map ranges are the caller's to match.
    if (LinkUnderMouse) {
        LinkUnderMouse->SetHover(false);
        LinkUnderMouse = nullptr;
    }
    if (ImageUnderMouse) {
        ImageUnderMouse->SetHover(false);
        ImageUnderMouse = nullptr;
    }
    TFreeList<TSectionBase>::DeleteRange(From, To);
    forgetRows();
    Forms.DeleteRange(FormFrom, FormTo);
    Maps.DeleteRange(MapFrom, MapTo);
}

int TSectionList::Draw(QPainter& Canvas, const QRect& ARect, int ClipWidth, int X, int Y)
{
    // QRect::bottom() is the last row inside the rectangle, so +1 gives the row below. ScrollY 300
    // with bottom 599 gives 900.
    PaintBottom = ScrollY + ARect.bottom() + 1;
    if (m_timer)
        m_timer->stop();
    // Drawn is cleared so that AnimationTimer advances only the GIFs whose flag this paint sets
    // again.
    for (TImageObj* img : m_animated)
        if (TViewerGIFImage* gif = img->Image.Gif())
            gif->Drawn = false;
    const int result = TCell::Draw(Canvas, ARect, ClipWidth, X, Y);
    if (ControlsToHide) {
        HideControls();
        // After a scroll, controls are hidden once and the flag is reset.
        ControlsToHide = false;
    }
    if (m_timer && !m_animated.empty())
        m_timer->start();
    return result;
}

void TSectionList::AnimationTimer()
{
    // Advancing a frame only invalidates a rectangle: the list stays as it is.
    for (TImageObj* img : m_animated)
        if (TViewerGIFImage* gif = img->Image.Gif(); gif && gif->Drawn)
            gif->AdvanceFrameIfDue(PaintPanel);
    if (m_timer)
        m_timer->setInterval(kAnimationIntervalMs);
}

void TSectionList::HideControls()
{
    // First pass: does the focus rest in any form control, or in a child of one?
    bool focused = false;
    const QWidget* focus = QApplication::focusWidget();
    for (TFormControlObj* c : FormControls) {
        QWidget* w = c->TheControl();
        if (w && focus && (w == focus || w->isAncestorOf(focus)))
            focused = true;
    }
    for (TFormControlObj* c : FormControls) {
        if (c->Placed)
            continue;
        QWidget* w = c->TheControl();
        if (!w)
            continue;
        if (focused)
            w->move(kOutOfSightX, w->y());
        else
            c->Hide();
    }
}

std::string TSectionList::ExpandImageName(const std::string& Source)
{
    if (ExpandName) {
        // The handler starts from Source, so a handler that writes nothing leaves the name
        // unchanged.
        std::string result = Source;
        ExpandName(TheOwner, Source, result);
        return result;
    }
    if (OwnExpandName)
        return OwnExpandName(Source);
    return Source;
}

bool TSectionList::IsPending(const std::string& Source) const
{
    // Compared with SameText against the stored names, which for the background is its uppercased
    // name.
    return std::any_of(PendingImages.begin(), PendingImages.end(),
                       [&](const PendingImage& p) { return platform::SameText(p.Source, Source); });
}

void TSectionList::AddPendingImage(const std::string& Source, TImageObj* Image) { PendingImages.push_back({Source, Image}); }

void TSectionList::AddAnimatedImage(TImageObj* Image)
{
    // try_emplace inserts only a new image, so a second add changes nothing. The index records the
    // image's slot.
    if (m_animatedIndex.try_emplace(Image, m_animated.size()).second)
        m_animated.push_back(Image);
}

void TSectionList::RemoveAnimatedImage(TImageObj* Image)
{
    const auto it = m_animatedIndex.find(Image);
    if (it == m_animatedIndex.end())
        return;
    // The last one takes the place of the one that goes.
    const std::size_t at = it->second;
    m_animatedIndex.erase(it);
    if (at + 1 != m_animated.size()) {
        // Removal does not keep order. For [A,B,C], removing A moves C into slot 0, updates its
        // index and pops, leaving [C,B].
        m_animated[at] = m_animated.back();
        m_animatedIndex[m_animated[at]] = at;
    }
    m_animated.pop_back();
}

TMapItem* TSectionList::FindMap(const std::string& Name) const
{
    // The first map whose name matches exactly, by byte comparison.
    for (const auto& m : Maps)
        if (m->MapName == Name)
            return m.get();
    return nullptr;
}

void TSectionList::ImageDestroyed(TImageObj* Image)
{
    // A destroyed image leaves the animated list, every pending entry of its own and the hover
    // pointer.
    RemoveAnimatedImage(Image);
    PendingImages.erase(std::remove_if(PendingImages.begin(), PendingImages.end(),
                                       [&](const PendingImage& p) { return p.Image == Image; }),
                        PendingImages.end());
    if (ImageUnderMouse == Image)
        ImageUnderMouse = nullptr;
}

void TSectionList::FormControlDestroyed(TFormControlObj* Control)
{
    // Every entry for the control is removed.
    FormControls.erase(std::remove(FormControls.begin(), FormControls.end(), Control), FormControls.end());
}

void TSectionList::InvalidatePanel()
{
    // With no panel, nothing is repainted.
    if (PaintPanel)
        PaintPanel->update();
}

} // namespace html
